#pragma once
// Runs one piece of blocking work at a time on a thread of its own and hands the end
// back to the thread that owns this object, through its event loop. The window's
// queries wait here, so that the window goes on painting and taking input meanwhile.

#include <QObject>

#include <functional>
#include <thread>

namespace sarnovik {

class OffThread : public QObject {
public:
    explicit OffThread(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for work under way: whatever it uses must outlive it.
    ~OffThread() override;

    // `work` runs on a new thread and must let nothing out; `done` runs afterwards on
    // this object's thread, from its event loop. One piece of work at a time.
    void Run(std::function<void()> work, std::function<void()> done);
    // From the start of a piece of work until just before its `done` runs.
    bool Busy() const { return busy_; }

private:
    std::thread thread_;
    bool busy_ = false;
};

}  // namespace sarnovik
