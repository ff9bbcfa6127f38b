#pragma once
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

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
    // The user's settings (the window keeps the address last used there) go to a folder of
    // this test program's own, never to the user's: through QSettings, and for any child
    // through XDG_CONFIG_HOME. On Windows they are the registry of the test's wine prefix.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "sarnovik-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
