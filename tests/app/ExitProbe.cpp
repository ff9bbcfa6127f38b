// Runs the program's own start sequence and closes the window one way,
// named by argv[1]; prints what the message loop returned.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/skin/TSkinTitleBar.h"

int main(int argc, char** argv) {
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  bool globalSeen = false;
  const int code = sarnovik::RunSarnovik(argc, argv, [&](TForm1& f) {
    globalSeen = Form1 == &f;
    QTimer::singleShot(15000, [] {
      std::fprintf(stderr, "probe: the window did not close\n");
      std::_Exit(3);
    });
    QTimer::singleShot(0, &f, [&f, mode] {
      f.activateWindow();
      if (!QTest::qWaitForWindowActive(&f)) std::fprintf(stderr, "probe: window not active\n");
      f.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));
      if (mode == "alt-x-combo") {
        f.ComboBox_SeverTime->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
      } else if (mode == "x-button") {
        f.Button2->setFocus();
        QTest::keyClick(f.Button2, Qt::Key_X);
      } else if (mode == "button3") {
        QTest::mouseClick(f.Button3, Qt::LeftButton);
      } else if (mode == "close") {
        f.close();
      } else if (mode == "title-close") {
        QTest::mouseClick(f.findChild<QToolButton*>("SkinCloseButton"), Qt::LeftButton);
      } else if (mode == "system-menu") {
        f.findChild<skin::TSkinTitleBar*>()->SystemMenu()->actions().last()->trigger();
      } else if (mode == "alt-f4") {
        QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier);
      } else {
        std::fprintf(stderr, "probe: unknown mode\n");
        std::_Exit(2);
      }
    });
  });
  std::printf("exec=%d global=%s after=%s\n", code, globalSeen ? "set" : "unset",
              Form1 ? "dangling" : "null");
  return code;
}
