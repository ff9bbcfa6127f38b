#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include "app/DesktopCenter.h"
#include "app/StoredSkin.h"
#include "platform/skin/TSkinData.h"
#include "ui_Unit1.h"

#ifndef SARNOVIK_UPGRADE_URL_BASE
#define SARNOVIK_UPGRADE_URL_BASE "http://www.quorvelin.com/?qq="
#endif

TForm1* Form1 = nullptr;

namespace {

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

}  // namespace

TForm1::TForm1(QWidget* parent, TForm1** reference, const std::function<void(TForm1&)>& afterLoad)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
  if (reference) *reference = this;
  installFontFallbacks();

#if SARNOVIK_HAVE_TIMECLIENT
  IdTime1 = std::make_unique<timeclient::TIdTime>();
  IdTime1->SetBaseDate(2.0);
#endif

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

  // Fixed single frame with minimize and close, and always on top.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(368, 150);
  setWindowIcon(QIcon(QStringLiteral(":/sarnovik/sarnovik.png")));

  // Items typed into the box are used, never remembered.
  ComboBox_SeverTime->setInsertPolicy(QComboBox::NoInsert);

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

  OpenUrl = [](const QString& address) {
    // The address goes out as composed: tolerant parsing keeps it unencoded.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
  };

  if (afterLoad) afterLoad(*this);
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

QString TForm1::UpgradeUrlBase() { return QStringLiteral(SARNOVIK_UPGRADE_URL_BASE); }

void TForm1::applyStoredFonts() {
  auto pixels = [](QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(kStoredFontPixels);
    w->setFont(f);
  };
  pixels(this);
  for (QLabel* l : {Label1, Label2, Label3}) pixels(l);
  // The status bar shows the system's status-bar font, not the window's.
  StatusBar1->setFont(QApplication::font("QStatusBar"));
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
    FStatusPanels.append(panel);
  }
}

QLabel* TForm1::StatusPanel(int index) const { return FStatusPanels.value(index, nullptr); }

void TForm1::autoSizeLabels() {
  for (QLabel* l : {Label1, Label2, Label3}) {
    const int w = l->sizeHint().width();
    if (w != l->width()) l->resize(w, l->height());
  }
}

void TForm1::trace(const char* handler) {
  if (HandlerTrace) HandlerTrace(handler);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest &&
      (watched == ui->centralwidget || watched == Panel1)) {
    autoSizeLabels();  // a label's new text asks its parent for room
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
  if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier) && key->key() >= Qt::Key_A &&
      key->key() <= Qt::Key_Z) {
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

void TForm1::showEvent(QShowEvent* event) {
  if (!FPlaced) {
    FPlaced = true;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
      move(sarnovik::DesktopCenterPosition(s->virtualGeometry(), frameGeometry().size()));
  }
  QMainWindow::showEvent(event);
}

// ---- handlers -------------------------------------------------------------

// Get time. Filled in with the time commands; bound to Button1 already.
void TForm1::Button1Click() { trace("Button1Click"); }

// Sync. Filled in with the time commands; bound to Button2 already.
void TForm1::Button2Click() { trace("Button2Click"); }

void TForm1::Button3Click() {
  trace("Button3Click");
  close();  // the same road as the frame's close button
}

void TForm1::FormCreate() {
  trace("FormCreate");
  ProductId = QStringLiteral("Quorvelin");
  setWindowTitle(windowTitle() + Edit_SoftVer->text());
}

void TForm1::Button4Click() {
  trace("Button4Click");
  const QString address = UpgradeUrlBase() + ProductId + Edit_SoftVer->text();
  if (OpenUrl) OpenUrl(address);  // the result is not looked at
}
