#pragma once
// TForm1: the program's one window. Its controls come from Unit1.ui; this
// class adds the handlers and the few behaviours a .ui file cannot hold.

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/HistoryDialog.h"
#include "app/PoliteSchedule.h"
#include "app/PressQueue.h"
#include "app/TimeLines.h"
#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/DateTimeText.h"
#include "core/base/rtl/Seam.h"
#include "core/sync/ClockSync.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/measure/Measurement.h"
#include "core/measure/ServerAddress.h"
#include "core/measure/TimeSource.h"
#include "core/protocols/rfc868/IdTime.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace Ui {
class TForm1;
}
namespace skin {
class TSkinData;
}
namespace sarnovik {
class OffThread;
}

class TForm1;

// Hears the window once its stored description is loaded, before FormCreate runs: where a
// test changes a stored value (the version text) or watches the start. Nothing by default.
class TFormLoadWatcher {
public:
    virtual ~TFormLoadWatcher() = default;
    virtual void Loaded(TForm1& form) = 0;
};
rtl::Seam<TFormLoadWatcher>& FormLoadSeam();

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // `reference` is set to the window before anything else is built, as the
    // program's global Form1 must be.
    explicit TForm1(QWidget* parent = nullptr, TForm1** reference = nullptr);
    ~TForm1() override;

    std::unique_ptr<timeclient::TIdTime> IdTime1;
    // Asks the servers written "ntp://host[:port]" in the server box.
    std::unique_ptr<sntp::TSntpClient> SntpClient1;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox_SeverTime = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QPushButton* Button4 = nullptr;
    skin::TSkinData* SkinData1 = nullptr;
    QLineEdit* Edit_SoftVer = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void FormCreate();
    void Button4Click();

    // The status bar's panels, left to right; the last one runs to the right edge.
    QLabel* StatusPanel(int index) const;

    QString ProductId;

    static QString UpgradeUrlBase();
    // The starts of the time lines, which the lines show alone before a time came.
    static QString NetworkTimePrefix();
    static QString SystemTimePrefix();

    // Format settings of both time labels: the user's locale, read at start and
    // again whenever the locale changes. Tests may fix them.
    const rtl::TFormatSettings& FormatSettings() const { return formatSettings_; }
    void SetFormatSettings(const rtl::TFormatSettings& settings);
    void ReadLocaleFormatSettings();

    // The date-time text of a value in the window's format settings.
    QString DateTimeText(rtl::TDateTime value) const;

    // Get time and sync run one after the other, each as its own command; their queries
    // wait on a thread of their own. A press of a command that already waits for its turn
    // is not taken again: at most one of each waits. True from a press until the last
    // command has ended.
    bool CommandRunning() const { return presses_.Busy(); }
    // True while a query is under way off the window's thread.
    bool QueryInFlight() const;
    // True while the question asked at start, whether the system keeps its clock in step
    // by itself, waits for the system's answer off the window's thread.
    bool AutomaticSyncCheckInFlight() const;
    // True while the time lines run: from a get time that brought a time until the next
    // failure of one.
    bool TimeLinesRunning() const;

    // 设置… (Ctrl+,) and 偏差记录… (Ctrl+H): in the title bar's menu, the window's context
    // menu, and by their keys.
    QAction* SettingsAction = nullptr;
    QAction* HistoryAction = nullptr;
    // The settings, in a box of their own until the user closes it; what was stored counts
    // from the next command on.
    void ShowSettings();
    // The history of offsets, one window of its own, open beside this one.
    void ShowHistory();
    sarnovik::HistoryDialog* History() const { return history_; }
    // Every offset a get time measured in this run, in order.
    const std::vector<sarnovik::OffsetRecord>& Offsets() const { return offsets_; }
    // The history's periodic measuring: asks the server box's server when it is due and no
    // command runs, else sets its timer for when it will be.
    void MeasureIfDue();

signals:
    // A get time or sync has ended (after its message box, if it showed one).
    void CommandEnded();
    // A handler starts (its name, e.g. "Button1Click"); FormCreate's is sent during construction.
    void HandlerStarted(const char* handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildStatusPanels();
    void applyStoredFonts();
    void autoSizeLabels();
    void trace(const char* handler);
    void setStatus(const QString& text);
    // A modal box with the application title as caption, no icon and one OK;
    // returns when the user has closed it. A selectable text can be copied from the box.
    void showMessage(const QString& text, bool selectable = false);

    // The server box: Enter asks, the start of the address shows, the whole of it in a
    // tooltip where it does not fit, a list as wide as its longest entry, and the address
    // last used at start.
    void setUpServerBox();
    void showAddressStart();
    void updateAddressToolTip();
    // The server box's address as a command takes it: without blanks around it.
    QString serverAddress() const;

    // A press of get time or sync, with the server box's text at the press; its command
    // starts when the one before it has ended.
    void takePress(sarnovik::TimeCommand command, bool periodic = false);
    void startNextCommand();
    void startCommand(const sarnovik::Press& press);
    // The buttons of the commands tell whose query runs and which command waits.
    void showCommandsOnButtons();
    void startGetTime(const QString& address, bool periodic);
    // The texts of a get time: both time lines and the status; on a failure the time lines
    // are cleared, the status names the cause and a box says it.
    void showMeasurement(const sources::Measurement& measurement, const QString& address,
                         const sarnovik::LineClockReading& measuredAt, bool periodic);
    // A measurement's offset into the history.
    void recordOffset(const sources::Measurement& measurement, const QString& address);
    // The stored settings a command takes: the NTS trust file.
    void applySettings();
    // With several servers asked, the status says how many of them agreed.
    void showVotes(const clocksync::Plan& plan, clocksync::Outcome outcome);
    void createCommandsOfTheWindow();
    void startSync(const QString& address);
    // One try at setting the clock under a policy, on the worker: how it ended (nothing
    // when the query failed) and the plan it followed.
    struct SyncAttempt {
        std::optional<clocksync::Outcome> outcome;
        clocksync::Plan plan;
        // What each server asked said, and the address it was asked by: the history keeps
        // a sync's measurements as it keeps a get time's.
        std::vector<sources::Measurement> measurements;
        QStringList servers;
    };
    using SyncJob = std::function<SyncAttempt(const clocksync::Policy&)>;
    // Runs the job under the policy; a step beyond the bound is put to the user first (once),
    // and on yes the job runs again under the sync layer's policy for a confirmed step
    // (clocksync::ConfirmedPolicy): the clock takes the new step only when it is still the one
    // the user saw.
    void runSync(SyncJob job, const clocksync::Policy& policy, bool confirmed = false);
    void endCommand();
    // Runs `work` off this thread with the busy cursor over the window, then `done` here.
    void runQuery(std::function<void()> work, std::function<void()> done);
    // Asks once, off this thread, whether the system keeps its clock in step by itself, and
    // says so in the status line unless a command has written there first.
    void checkAutomaticSync();

    std::unique_ptr<Ui::TForm1> ui;
    QList<QLabel*> statusPanels_;
    bool placed_ = false;
    rtl::TFormatSettings formatSettings_;
    sarnovik::PressQueue presses_;
    bool commandStarted_ = false;  // since the window was made
    // Measures with IdTime1 and SntpClient1.
    std::unique_ptr<sources::TimeSource> source_;
    sarnovik::OffThread* queries_ = nullptr;       // a child: gone with the window, after its work
    sarnovik::OffThread* serviceCheck_ = nullptr;  // the start-up question to the time service
    sarnovik::TimeLines* lines_ = nullptr;         // Label1 and Label2, running after a get time
    QString ntsCaFile_;                            // as the time source has it
    bool ntsCaFileUsable_ = true;                  // false: the setting names no single file, NTS refused
    std::vector<sarnovik::OffsetRecord> offsets_;
    sarnovik::HistoryDialog* history_ = nullptr;  // made at its first opening
    sarnovik::PoliteSchedule polite_;
    QTimer* politeTimer_ = nullptr;
};

// The window of the running program (null before it exists and after it is gone).
extern TForm1* Form1;
