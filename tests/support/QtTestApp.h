#pragma once
#include <QApplication>

// One QApplication for the whole test program. It is never destroyed, so it
// outlives every widget a test leaves behind.
inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "sarnovik-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
