#pragma once
#include <QApplication>

// One QApplication for the whole test program. It is never destroyed, so it
// outlives every widget a test leaves behind.
inline QApplication& TestApp() {
    // Tests draw offscreen unless told otherwise. ctest says so through the environment, but
    // wine hands no QT_* variable on to a Windows program, so the choice is made here too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // Offscreen on Windows reads its fonts from one folder (its own by default, which a
    // static Qt does not have): the system's, where scripts/wine-cjk-font.sh puts the
    // Chinese font under wine.
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows")).toUtf8() + "\\Fonts");
#endif
    static int argc = 1;
    static char name[] = "sarnovik-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
