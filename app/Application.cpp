#include "app/Application.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/QtTranslations.h"
#include "app/ServerMemory.h"
#include "app/Unit1.h"
#include "app/locale/UserLocale.h"

#include <SarnovikVersion.h>

static void initAppResources() { Q_INIT_RESOURCE(sarnovik); }

namespace sarnovik {

QString ApplicationTitle() { return QCoreApplication::translate("Application", "Sarnovik[毫秒级]"); }

QString ProgramName() { return QStringLiteral("Sarnovik[毫秒级]"); }

int RunSarnovik(int& argc, char** argv, const std::function<void(TForm1&)>& started) {
    QApplication app(argc, argv);
    initAppResources();
    // The window's language (its own texts and Qt's), before any window is made: a button
    // takes its text when it is created.
    const InstalledLanguage language(UiLocale(locale_settings::UserLocale(), LanguageSetting()));
    // The skin's style sheet is drawn over Qt's Fusion style on every system (Debian's Qt
    // picks it anyway), so that what the sheet leaves to the style looks alike everywhere.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The name that taskbars and window lists show: on X it is the class of every window
    // (WM_CLASS), which the menu entry names (StartupWMClass) in every language. The
    // caption alone carries the version.
    QCoreApplication::setApplicationName(ProgramName());
    QCoreApplication::setApplicationVersion(QStringLiteral(SARNOVIK_FILE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("sarnovik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sarnovik/sarnovik.png")));
    app.setProperty("applicationTitle", ApplicationTitle());

    // The first window made is the main window; closing it ends the loop.
    auto window = std::make_unique<TForm1>(nullptr, &Form1);
    if (started) started(*window);
    window->show();
    const int code = app.exec();
    if (window->QueryInFlight() || window->AutomaticSyncCheckInFlight()) {
        // A query can wait in places nothing can cut short (the system's name look-up, the
        // time service's answer). The user asked to leave: end the process now rather than
        // wait for it; nothing of ours is written on the way out.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    window.reset();
    return code;
}

}  // namespace sarnovik
