#include "app/OffThread.h"

#include <QMetaObject>

#include <utility>

namespace sarnovik {

OffThread::~OffThread() {
    // The queued `done` goes with this object; the work itself must end first.
    if (thread_.joinable()) thread_.join();
}

void OffThread::Run(std::function<void()> work, std::function<void()> done) {
    if (thread_.joinable()) thread_.join();  // the last one has handed its end back already
    busy_ = true;
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Delivered only while this object lives; its destructor waits for this thread.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                if (thread_.joinable()) thread_.join();
                busy_ = false;
                done();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace sarnovik
