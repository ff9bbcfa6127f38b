#include "app/Unit1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "app/Application.h"
#include "app/ClockOutcomeText.h"
#include "app/DesktopCenter.h"
#include "app/FailureText.h"
#include "app/NetworkTimeText.h"
#include "app/OffThread.h"
#include "app/LargeStepBox.h"
#include "app/OpenAddress.h"
#include "app/ServerMemory.h"
#include "app/SettingsDialog.h"
#include "app/StoredSkin.h"
#include "app/TimeLines.h"
#include "core/sync/AutomaticSync.h"
#include "core/sync/ClockSync.h"
#include "core/sync/MeasureForSync.h"
#include "app/locale/LocaleFormatSettings.h"
#include "app/locale/UserLocale.h"
#include "core/base/rtl/Now.h"
#include "app/skin/TSkinData.h"
#include "core/measure/Offset.h"
#include "core/measure/ShownTime.h"
#include "ui_Unit1.h"

#include <SarnovikVersion.h>

TForm1* Form1 = nullptr;

namespace {

// The sync layer's policy as the window takes it: a step beyond the bound is put to the user
// even where the clock reads a time before the build day (the sync layer would otherwise
// take it unasked, as a service must).
clocksync::Policy WindowPolicy() {
    clocksync::Policy policy = clocksync::CurrentPolicy();
    policy.boundsHoldForWrongClock = true;
    return policy;
}

// The window's stored font is "宋体" at 12 pixels. Where that face is missing
// (any system but a Chinese Windows) Qt walks this list instead.
void installFontFallbacks() {
    static bool done = false;
    if (done) return;
    done = true;
    const QStringList cjk{QStringLiteral("SimSun"),
                          QStringLiteral("NSimSun"),
                          QStringLiteral("WenQuanYi Micro Hei"),
                          QStringLiteral("WenQuanYi Zen Hei"),
                          QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("Source Han Sans SC"),
                          QStringLiteral("Droid Sans Fallback")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
}

constexpr int kStoredFontPixels = 12;  // stored as height -12: pixels, not points

// Texts of the time commands.
QString GettingTimeText() { return TForm1::tr("请稍候正在获取时间..."); }
QString GetTimeDoneText() { return TForm1::tr("..."); }
QString AuthenticatedText() { return TForm1::tr("（已通过 NTS 认证）"); }
QString SyncingText() { return TForm1::tr("请稍候正在校验时间..."); }
QString ClockSetText() { return TForm1::tr("系统时间校验成功！"); }
QString ServerBusyStatusText() { return TForm1::tr("时间服务器繁忙..."); }
QString LargeStepDeclinedText(std::int64_t boundSeconds) {
    return TForm1::tr("系统时间未校验：与网络时间相差超过 %1 秒，已取消").arg(boundSeconds);
}
QString NoBrowserText() { return TForm1::tr("未能打开浏览器，请手动访问升级页面："); }

// The buttons of the time commands at rest, while their command runs, and while it waits.
struct CommandCaptions {
    QString rest;
    QString running;
    QString waiting;
};
CommandCaptions GetTimeCaptions() {
    return {TForm1::tr("获取时间(&G)"), TForm1::tr("正在获取(&G)"), TForm1::tr("等待获取(&G)")};
}
CommandCaptions SyncCaptions() {
    return {TForm1::tr("校对时间(&A)"), TForm1::tr("正在校对(&A)"), TForm1::tr("等待校对(&A)")};
}

// The outer level of a command's step on the window's thread. Nothing may leave it: a
// handler or a query's end runs inside Qt's event dispatch, which an exception would end
// with the program. Each caller says what the user sees when its step fails (the failed
// step's own report, or the text the status already shows).
template <class Step>
void Quietly(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

class NoWatcher : public TFormLoadWatcher {
public:
    void Loaded(TForm1&) override {}
};

TFormLoadWatcher& NoLoadWatcher() {
    static NoWatcher none;
    return none;
}

}  // namespace

rtl::Seam<TFormLoadWatcher>& FormLoadSeam() {
    static rtl::Seam<TFormLoadWatcher> seam(&NoLoadWatcher);
    return seam;
}

TForm1::TForm1(QWidget* parent, TForm1** reference) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
    if (reference) *reference = this;
    installFontFallbacks();

    IdTime1 = std::make_unique<timeclient::TIdTime>();
    IdTime1->SetBaseDate(2.0);
    // A server that drops connection attempts must not hold a command for minutes.
    IdTime1->SetConnectTimeout(timeclient::kDefaultConnectTimeoutMs);
    SntpClient1 = std::make_unique<sntp::TSntpClient>();
    source_ = std::make_unique<sources::TimeSource>(IdTime1.get(), SntpClient1.get());
    applySettings();
    queries_ = new sarnovik::OffThread(this);
    serviceCheck_ = new sarnovik::OffThread(this);

    ui->setupUi(this);
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Panel1 = ui->Panel1;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Button3 = ui->Button3;
    Label3 = ui->Label3;
    ComboBox_SeverTime = ui->ComboBox_SeverTime;
    StatusBar1 = ui->StatusBar1;
    Button4 = ui->Button4;
    Edit_SoftVer = ui->Edit_SoftVer;

    applyStoredFonts();
    buildStatusPanels();
    auto lineText = [this](const QString& prefix) {
        return [this, prefix](rtl::TDateTime value, sarnovik::LinePrecision precision) {
            return prefix + (precision == sarnovik::LinePrecision::Milliseconds
                                 ? DateTimeWithMillisecondsText(value, formatSettings_)
                                 : DateTimeText(value));
        };
    };
    lines_ = new sarnovik::TimeLines(Label1, lineText(SystemTimePrefix()), Label2, lineText(NetworkTimePrefix()), this);

    // Fixed single frame with minimize and close, and always on top.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(368, 150);
    setWindowIcon(QIcon(QStringLiteral(":/sarnovik/sarnovik.png")));
    setWindowIconText(sarnovik::ApplicationTitle());  // the name shown beside the icon

    // Items typed into the box are used, never added to its list.
    ComboBox_SeverTime->setInsertPolicy(QComboBox::NoInsert);
    setUpServerBox();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) b->installEventFilter(this);
    ui->centralwidget->installEventFilter(this);
    Panel1->installEventFilter(this);
    Button1->setFocus(Qt::OtherFocusReason);

    SkinData1 = new skin::TSkinData(this);
    sarnovik::LoadStoredSkinSettings(*SkinData1);

    createCommandsOfTheWindow();
    FormLoadSeam().Get().Loaded(*this);
    ReadLocaleFormatSettings();
    FormCreate();
    checkAutomaticSync();
}

TForm1::~TForm1() {
    lines_->Stop();
    // First: a query under way uses IdTime1 or SntpClient1 and must end before they go.
    delete queries_;
    queries_ = nullptr;
    delete serviceCheck_;  // waits for the time service's answer, which has a bound
    serviceCheck_ = nullptr;
    // QWidget's destructor closes the window, which takes the focus from the server box:
    // its focus-out signal and events must no longer reach this half-destroyed form.
    if (QLineEdit* edit = ComboBox_SeverTime->lineEdit()) {
        edit->disconnect(this);
        edit->removeEventFilter(this);
    }
    if (Form1 == this) Form1 = nullptr;
}

bool TForm1::QueryInFlight() const { return queries_ && queries_->Busy(); }

bool TForm1::TimeLinesRunning() const { return lines_->Running(); }

bool TForm1::AutomaticSyncCheckInFlight() const { return serviceCheck_ && serviceCheck_->Busy(); }

QString TForm1::UpgradeUrlBase() { return QStringLiteral(SARNOVIK_UPGRADE_URL_BASE); }

QString TForm1::NetworkTimePrefix() { return tr("网络时间："); }

QString TForm1::SystemTimePrefix() { return tr("系统时间："); }

void TForm1::applyStoredFonts() {
    auto pixels = [](QWidget* w) {
        QFont f = w->font();
        f.setPixelSize(kStoredFontPixels);
        w->setFont(f);
    };
    pixels(this);
    for (QLabel* l : {Label1, Label2, Label3}) pixels(l);
    // The status bar keeps the system's status-bar size but takes the window's family:
    // the system's family would open a second CJK face just for the panel's text.
    QFont status = QApplication::font("QStatusBar");
    status.setFamilies(font().families());
    StatusBar1->setFont(status);
}

void TForm1::buildStatusPanels() {
    const QStringList panels = StatusBar1->property("panels").toStringList();
    for (int i = 0; i < panels.size(); ++i) {
        auto* panel = new QLabel(panels[i], StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setTextFormat(Qt::PlainText);
        panel->setIndent(4);
        // Panels take their stored widths from the left; the last one runs to the
        // right edge, so with one panel its width never shows.
        const bool last = i == panels.size() - 1;
        if (!last) panel->setFixedWidth(StatusBar1->property("panelWidths").toInt());
        StatusBar1->addWidget(panel, last ? 1 : 0);
        statusPanels_.append(panel);
    }
}

QLabel* TForm1::StatusPanel(int index) const { return statusPanels_.value(index, nullptr); }

void TForm1::autoSizeLabels() {
    for (QLabel* l : {Label1, Label2, Label3}) {
        const int w = l->sizeHint().width();
        if (w != l->width()) l->resize(w, l->height());
    }
}

void TForm1::trace(const char* handler) { emit HandlerStarted(handler); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && (watched == ui->centralwidget || watched == Panel1)) {
        autoSizeLabels();  // a label's new text asks its parent for room
        return false;
    }
    if (event->type() == QEvent::Resize && watched == ComboBox_SeverTime->lineEdit()) {
        updateAddressToolTip();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* button = qobject_cast<QPushButton*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!button || !button->hasFocus()) return QMainWindow::eventFilter(watched, event);

    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Enter presses the focused button only; there is no default button.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        button->click();
        return true;
    }
    // A button takes no typed characters, so the accelerator letter alone will do.
    if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
        const QKeySequence wanted(Qt::ALT | Qt::Key(key->key()));
        for (QPushButton* b : {Button1, Button2, Button4, Button3}) {
            if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == wanted) {
                b->click();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
    // The application hands a change of the system's locale on to its windows.
    if (event->type() == QEvent::LocaleChange) ReadLocaleFormatSettings();
    // A minimized window's time lines are not drawn; they catch up when it comes back.
    if (event->type() == QEvent::WindowStateChange) lines_->SetPaused(isMinimized() || !isVisible());
    QMainWindow::changeEvent(event);
}

void TForm1::hideEvent(QHideEvent* event) {
    lines_->SetPaused(true);
    QMainWindow::hideEvent(event);
}

void TForm1::SetFormatSettings(const rtl::TFormatSettings& settings) { formatSettings_ = settings; }

void TForm1::ReadLocaleFormatSettings() {
    SetFormatSettings(locale_settings::FormatSettingsFromLocale(locale_settings::UserLocale()));
}

QString TForm1::DateTimeText(rtl::TDateTime value) const {
    return QString::fromStdString(rtl::DateTimeToStr(value, formatSettings_));
}

void TForm1::setStatus(const QString& text) {
    if (QLabel* panel = StatusPanel(0)) panel->setText(text);
}

void TForm1::showMessage(const QString& text, bool selectable) {
    // The skin engine dresses the box as it appears.
    QMessageBox box(QMessageBox::NoIcon, sarnovik::ApplicationTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    if (selectable) box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();  // Qt centres it over the window
}

// ---- the server box ---------------------------------------------------------

void TForm1::setUpServerBox() {
    QComboBox* box = ComboBox_SeverTime;
    QLineEdit* edit = box->lineEdit();
    // Enter in the box asks the server, as get time does.
    connect(edit, &QLineEdit::returnPressed, this, &TForm1::Button1Click);
    // The box is narrower than many addresses: its start shows while nobody types there.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (!edit->hasFocus()) showAddressStart();
        updateAddressToolTip();
    });
    connect(edit, &QLineEdit::editingFinished, this, &TForm1::showAddressStart);
    connect(box, &QComboBox::activated, this, &TForm1::showAddressStart);
    edit->installEventFilter(this);  // a new width decides anew whether the address fits

    // The list opens as wide as its longest entry, however narrow the box.
    const QFontMetrics metrics(box->view()->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    const int margins = 2 * box->view()->frameWidth() + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    box->view()->setMinimumWidth(widest + margins);

    // The address used last time, without asking it.
    const QString remembered = sarnovik::RememberedServerAddress();
    if (!remembered.isEmpty()) {
        const int index = box->findText(remembered);
        if (index >= 0) {
            box->setCurrentIndex(index);
        } else {
            box->setCurrentText(remembered);
        }
    }
    showAddressStart();
    updateAddressToolTip();
}

void TForm1::showAddressStart() { ComboBox_SeverTime->lineEdit()->setCursorPosition(0); }

void TForm1::updateAddressToolTip() {
    QLineEdit* edit = ComboBox_SeverTime->lineEdit();
    const QString text = edit->text();
    // The room QLineEdit gives its text: its contents less a margin of 2 pixels each side.
    const int room = edit->contentsRect().width() - 4;
    const bool fits = edit->fontMetrics().horizontalAdvance(text) <= room;
    ComboBox_SeverTime->setToolTip(fits ? QString() : text);
}

QString TForm1::serverAddress() const { return ComboBox_SeverTime->currentText().trimmed(); }

void TForm1::showEvent(QShowEvent* event) {
    lines_->SetPaused(isMinimized());
    if (!placed_) {
        placed_ = true;
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(sarnovik::DesktopCenterPosition(s->virtualGeometry(), frameGeometry().size()));
    }
    QMainWindow::showEvent(event);
}

// ---- handlers -------------------------------------------------------------

// A press is taken at once; its command runs when the one before it has ended, so a
// press during a query runs afterwards as its own command. A command that already waits
// is not taken twice: the waiting one takes the address of the latest press.
void TForm1::takePress(sarnovik::TimeCommand command, bool periodic) {
    if (const std::optional<sarnovik::Press> now = presses_.Take({command, serverAddress().toStdString(), periodic})) {
        startCommand(*now);
    } else {
        showCommandsOnButtons();
    }
}

void TForm1::startNextCommand() {
    if (const std::optional<sarnovik::Press> next = presses_.StartNext()) startCommand(*next);
}

void TForm1::startCommand(const sarnovik::Press& press) {
    commandStarted_ = true;
    const QString address = QString::fromStdString(press.address);
    if (press.command == sarnovik::TimeCommand::GetTime) {
        startGetTime(address, press.periodic);
    } else {
        startSync(address);
    }
}

void TForm1::showCommandsOnButtons() {
    auto caption = [this](sarnovik::TimeCommand command, const CommandCaptions& captions) {
        switch (presses_.StateOf(command, QueryInFlight())) {
            case sarnovik::CommandState::Running:
                return captions.running;
            case sarnovik::CommandState::Waiting:
                return captions.waiting;
            case sarnovik::CommandState::Rest:
                break;
        }
        return captions.rest;
    };
    Button1->setText(caption(sarnovik::TimeCommand::GetTime, GetTimeCaptions()));
    Button2->setText(caption(sarnovik::TimeCommand::Sync, SyncCaptions()));
}

void TForm1::endCommand() {
    presses_.End();
    showCommandsOnButtons();
    emit CommandEnded();
    // Through the event loop, as a press that waited in the queue would come.
    if (presses_.Busy()) QTimer::singleShot(0, this, &TForm1::startNextCommand);
    MeasureIfDue();
}

void TForm1::runQuery(std::function<void()> work, std::function<void()> done) {
    setCursor(Qt::BusyCursor);  // the window still takes input; the arrow says so
    queries_->Run(std::move(work), [this, done = std::move(done)] {
        unsetCursor();
        showCommandsOnButtons();
        done();
    });
    showCommandsOnButtons();
}

// Get time: the server's time beside the local clock.
void TForm1::Button1Click() {
    // A press that cannot be taken (no memory for it) is lost; the window stays as it was.
    Quietly([this] {
        trace("Button1Click");
        takePress(sarnovik::TimeCommand::GetTime);
    });
}

void TForm1::startGetTime(const QString& address, bool periodic) {
    bool started = false;
    // A get time that cannot start (no thread for its query) is reported below as a failed query.
    Quietly([&] {
        applySettings();
        polite_.Asked(sarnovik::ReadLineClock().steadyNs / 1'000'000);
        setStatus(GettingTimeText());
        const sources::ServerAddress parsed = sources::ParseServerAddress(address.toStdString());
        if (parsed.protocol != sources::ServerProtocol::Invalid && !address.isEmpty()) {
            sarnovik::RememberServerAddress(address);
        }
        auto measurement = std::make_shared<sources::Measurement>();
        auto measuredAt = std::make_shared<sarnovik::LineClockReading>();
        sources::TimeSource* source = source_.get();
        runQuery(
            [source, measurement, measuredAt, parsed] {
                *measurement = source->Measure(parsed);
                *measuredAt = sarnovik::ReadLineClock();  // where the time lines start from
            },
            [this, measurement, measuredAt, address, periodic] {
                showMeasurement(*measurement, address, *measuredAt, periodic);
                endCommand();
            });
        started = true;
    });
    if (!started) {
        sources::Measurement failed;
        failed.failure.className = "Exception";
        showMeasurement(failed, address, {}, periodic);
        endCommand();
    }
}

void TForm1::showMeasurement(const sources::Measurement& m, const QString& address,
                             const sarnovik::LineClockReading& measuredAt, bool periodic) {
    // What cannot be shown of a failure is lost: the command ends all the same and the
    // window takes the next press.
    Quietly([&] {
        bool failed = sources::CauseOf(m) != sources::FailureCause::None;
        if (!failed) {
            try {
                sarnovik::LineStart lines;
                lines.system = m.clockAfter;
                lines.at = measuredAt;
                if (m.ntp) {
                    // SNTP: to the millisecond, and how far the local clock is off.
                    Label2->setText(NetworkTimePrefix() +
                                    DateTimeWithMillisecondsText(m.ntp->networkTime, formatSettings_));
                    Label1->setText(SystemTimePrefix() + DateTimeWithMillisecondsText(m.clockAfter, formatSettings_));
                    const std::optional<sources::Offset> offset = sources::OffsetOf(*m.ntp);
                    setStatus(MeasuredOffsetText(m.ntp->result.offsetNs, offset ? offset->errorNs : 0) +
                              (m.ntp->authenticated ? AuthenticatedText() : QString()));
                    lines.network = m.ntp->networkTime;
                    lines.precision = sarnovik::LinePrecision::Milliseconds;
                } else {
                    // The count in the era nearest our clock, as the sync reads it: a count
                    // after the wrap of 2036 shows its own date, not one of 1900.
                    const rtl::TDateTime network = sources::ShownDateTime(*m.answer);
                    Label2->setText(NetworkTimePrefix() + DateTimeText(network));
                    Label1->setText(SystemTimePrefix() + DateTimeText(m.clockAfter));
                    // How far the local clock is off, within the half second the count leaves open.
                    const std::optional<sources::Offset> offset = sources::OffsetOf(*m.answer);
                    setStatus(offset ? ClockDifferenceText(offset->offsetNs, offset->errorNs) : GetTimeDoneText());
                    // The count names a whole second: the server's time lay somewhere in it,
                    // and the line runs from its middle.
                    lines.network = network + 0.5 / 86400.0;
                    lines.precision = sarnovik::LinePrecision::Seconds;
                }
                lines_->Start(lines);
                recordOffset(m, address);
            } catch (...) {
                failed = true;  // a time that cannot be shown is reported as a failed query
            }
        }
        if (!failed) return;
        // No time lines of an earlier answer stay beside the address that failed.
        lines_->Stop();
        Label2->setText(NetworkTimePrefix());
        Label1->setText(SystemTimePrefix());
        const FailureText text = GetTimeFailureText(m, address, ntsCaFile_);
        setStatus(text.status);
        if (sources::CauseOf(m) == sources::FailureCause::KissOfDeath && polite_.On()) {
            // The server asked us to stop: the periodic measuring stops, and says why.
            polite_.KissOfDeath();
            if (history_) {
                history_->Periodic->setChecked(false);
                history_->SetNote(text.status);
            }
        }
        // The periodic measuring shows no box: nobody pressed anything.
        if (periodic) return;
        // The status line already names the cause when the box cannot open.
        Quietly([&] { showMessage(text.box); });
    });
}

// Sync: sets the clock from the server in the server box.
void TForm1::Button2Click() {
    // A press that cannot be taken (no memory for it) is lost; the window stays as it was.
    Quietly([this] {
        trace("Button2Click");
        takePress(sarnovik::TimeCommand::Sync);
    });
}

void TForm1::startSync(const QString& address) {
    applySettings();
    polite_.Asked(sarnovik::ReadLineClock().steadyNs / 1'000'000);
    const sources::ServerAddress parsed = sources::ParseServerAddress(address.toStdString());
    if (parsed.protocol != sources::ServerProtocol::Invalid && !address.isEmpty()) {
        sarnovik::RememberServerAddress(address);
    }
    if (!ntsCaFileUsable_ && parsed.protocol == sources::ServerProtocol::Nts) {
        setStatus(TForm1::tr("系统时间未校验：%1").arg(NtsCaFileRefusedText()));
        endCommand();
        return;
    }
    if (parsed.protocol == sources::ServerProtocol::Invalid) {
        setStatus(ServerBusyStatusText());
        endCommand();
        return;
    }
    // Every protocol takes the one road: the time-source layer asks (with IdTime1 for the
    // Time Protocol over TCP, SntpClient1 for SNTP), and the sync layer changes the clock as
    // the answer asks: the Time Protocol's instant, SNTP's step to the microsecond. With
    // further servers in the settings each is asked once and the majority of those asked
    // decides (an address that names no server is one that did not answer).
    std::vector<sources::ServerAddress> servers{parsed};
    QStringList names{address};
    for (const QString& extra : sarnovik::ExtraServersSetting()) {
        servers.push_back(sources::ParseServerAddress(extra.toStdString()));
        names.push_back(extra);
    }
    sources::TimeSource* source = source_.get();
    runSync(
        [source, servers, names](const clocksync::Policy& policy) {
            SyncAttempt attempt;
            attempt.servers = names;
            attempt.measurements = clocksync::MeasureForSync(*source, servers);
            if (std::none_of(attempt.measurements.begin(), attempt.measurements.end(),
                             [](const sources::Measurement& m) { return m.Answered(); }))
                return attempt;
            const clocksync::SyncResult result = clocksync::Sync(attempt.measurements, policy);
            attempt.outcome = result.outcome;
            attempt.plan = result.plan;
            return attempt;
        },
        WindowPolicy());
}

// The sync command around one job that sets the clock on the worker and says how that
// went; a job that raises or has no answer stands for a failed query.
void TForm1::runSync(SyncJob job, const clocksync::Policy& policy, bool confirmed) {
    struct Result {
        bool raised = true;
        SyncAttempt attempt;
    };
    auto result = std::make_shared<Result>();
    bool started = false;
    // A sync that cannot start (no thread for its query) is reported below as a busy server.
    Quietly([&] {
        setStatus(SyncingText());
        runQuery(
            [job, policy, result] {
                try {
                    result->attempt = job(policy);
                    result->raised = !result->attempt.outcome.has_value();
                } catch (...) {
                    // Reported: `raised` stays true, and the status says the server was busy.
                }
            },
            [this, job, policy, confirmed, result] {
                bool again = false;
                // What cannot be reported is lost; the command ends all the same and the
                // window takes the next press.
                Quietly([&] {
                    const SyncAttempt& attempt = result->attempt;
                    for (std::size_t i = 0; i < attempt.measurements.size() && i < std::size_t(attempt.servers.size());
                         ++i) {
                        recordOffset(attempt.measurements[i], attempt.servers[static_cast<qsizetype>(i)]);
                    }
                    const std::optional<clocksync::Outcome>& clock = result->attempt.outcome;
                    if (result->raised) {
                        setStatus(ServerBusyStatusText());
                    } else if (*clock == clocksync::Outcome::Set) {
                        try {
                            showMessage(ClockSetText());  // the please-wait text stays
                        } catch (...) {
                            setStatus(ServerBusyStatusText());  // reported: the box could not say it
                        }
                    } else if (*clock == clocksync::Outcome::BeyondBound && !confirmed && policy.maxStepSeconds > 0) {
                        if (sarnovik::ConfirmLargeStep(this, result->attempt.plan, policy.maxStepSeconds,
                                                       formatSettings_)) {
                            // Asked anew: time has passed while the box was open. The clock
                            // takes the new step only when it is still the one the user saw.
                            runSync(job, clocksync::ConfirmedPolicy(policy, result->attempt.plan.stepNs), true);
                            again = true;
                        } else {
                            setStatus(LargeStepDeclinedText(policy.maxStepSeconds));
                        }
                    } else {
                        setStatus(ClockNotSetText(*clock));
                    }
                    if (!result->raised && !again) showVotes(result->attempt.plan, *clock);
                });
                if (!again) endCommand();
            });
        started = true;
    });
    if (!started) {
        setStatus(ServerBusyStatusText());
        endCommand();
    }
}

void TForm1::Button3Click() {
    trace("Button3Click");
    close();  // the same road as the frame's close button
}

void TForm1::FormCreate() {
    trace("FormCreate");
    ProductId = QStringLiteral(SARNOVIK_PRODUCT_ID);
    setWindowTitle(windowTitle() + Edit_SoftVer->text());
}

void TForm1::Button4Click() {
    trace("Button4Click");
    const QString address = UpgradeUrlBase() + ProductId + Edit_SoftVer->text();
    // With nothing to open it (no browser), the address is shown to be opened by hand.
    if (!sarnovik::OpenAddress(this, address)) showMessage(NoBrowserText() + QLatin1Char('\n') + address, true);
}

void TForm1::showVotes(const clocksync::Plan& plan, clocksync::Outcome outcome) {
    if (plan.votes.size() < 2) return;
    // Servers, not names: two names of the same server count once.
    const qsizetype asked = static_cast<qsizetype>(plan.servers);
    if (outcome == clocksync::Outcome::Set) {
        setStatus(tr("系统时间已校对：%1 台服务器中 %2 台的时间一致").arg(asked).arg(plan.agreeing));
        return;
    }
    const auto answered = std::count_if(plan.votes.begin(), plan.votes.end(),
                                        [](const clocksync::Vote& v) { return v.answered && v.Counted(); });
    setStatus(tr("%1（询问了 %2 台服务器，%3 台应答）").arg(ClockNotSetText(outcome)).arg(asked).arg(answered));
}

// ---- settings and the history of offsets ----------------------------------------------

void TForm1::createCommandsOfTheWindow() {
    SettingsAction = new QAction(tr("设置…"), this);
    SettingsAction->setObjectName(QStringLiteral("SettingsAction"));
    SettingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(SettingsAction, &QAction::triggered, this, &TForm1::ShowSettings);
    HistoryAction = new QAction(tr("偏差记录…"), this);
    HistoryAction->setObjectName(QStringLiteral("HistoryAction"));
    HistoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(HistoryAction, &QAction::triggered, this, &TForm1::ShowHistory);
    // The window's own commands: the skin's title bar puts them in its menu, a right click
    // anywhere on the window opens them, and their keys work from anywhere in it.
    addAction(SettingsAction);
    addAction(HistoryAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    politeTimer_ = new QTimer(this);
    politeTimer_->setObjectName(QStringLiteral("PoliteTimer"));
    politeTimer_->setSingleShot(true);
    connect(politeTimer_, &QTimer::timeout, this, &TForm1::MeasureIfDue);
}

void TForm1::applySettings() {
    const sarnovik::NtsCaFileValue caFile = sarnovik::NtsCaFile();
    if (caFile.path == ntsCaFile_ && caFile.usable == ntsCaFileUsable_) return;
    ntsCaFile_ = caFile.path;
    ntsCaFileUsable_ = caFile.usable;
    source_->SetNtsCaFile(caFile.path.toStdString());
    // No file to trust that can be told: no NTS, rather than the system's authorities in
    // place of the ones the user meant.
    source_->RefuseNts(caFile.usable ? std::string() : std::string("The setting NtsCaFile names no single file."));
}

void TForm1::ShowSettings() {
    sarnovik::SettingsDialog settings(this);
    if (settings.exec() == QDialog::Accepted) settings.Store();
}

void TForm1::ShowHistory() {
    if (!history_) {
        history_ = new sarnovik::HistoryDialog(offsets_, this);
        connect(history_->Periodic, &QCheckBox::toggled, this, [this](bool on) {
            if (on) {
                polite_.TurnOn();
                history_->SetNote(QString());
            } else {
                polite_.TurnOff();
            }
            MeasureIfDue();
        });
        // Only while the history is open.
        connect(history_, &QDialog::finished, this, [this] { history_->Periodic->setChecked(false); });
    }
    history_->Refresh();
    history_->show();
    history_->raise();
    history_->activateWindow();
}

void TForm1::MeasureIfDue() {
    const std::optional<std::int64_t> due = polite_.DueInMs(sarnovik::ReadLineClock().steadyNs / 1'000'000);
    if (!due) {
        politeTimer_->stop();
        return;
    }
    if (*due > 0) {
        politeTimer_->start(static_cast<int>(*due));
        return;
    }
    if (presses_.Busy()) return;  // asked again when the command ends
    takePress(sarnovik::TimeCommand::GetTime, true);
}

void TForm1::recordOffset(const sources::Measurement& m, const QString& address) {
    const std::optional<sarnovik::OffsetRecord> record = sarnovik::OffsetRecordOf(m, address);
    if (!record) return;
    offsets_.push_back(*record);
    if (history_) history_->Refresh();
}

// ---- the system's own synchronisation --------------------------------------------

void TForm1::checkAutomaticSync() {
    auto state = std::make_shared<clocksync::AutomaticSync>(clocksync::AutomaticSync::Unknown);
    // Without a thread for the question, or without an answer, the system cannot tell: the
    // status line keeps its first text, as it does for a system that does not know.
    Quietly([&] {
        serviceCheck_->Run(
            [state] {
                try {
                    *state = clocksync::AutomaticSyncState();
                } catch (...) {
                    // Unknown stays: the first text stays (see above).
                }
            },
            [this, state] {
                // A command's texts are newer: they stay.
                if (commandStarted_) return;
                const QString text = AutomaticSyncText(*state);
                if (!text.isEmpty()) setStatus(text);
            });
    });
}
