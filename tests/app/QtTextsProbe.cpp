// Runs the program's own start sequence in the locale its environment names, prints the get
// time button's text ("window 获取时间(&G)"), lets get time fail against a loopback server
// that closes at once, and prints the buttons of the box that says so ("button 确定"), then
// closes the box and the window.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/Unit1.h"
#include "tests/support/ScriptedTimeServer.h"

int main(int argc, char** argv) {
    timeserver::ScriptedTimeServer server{timeserver::Script().Close()};
    return sarnovik::RunSarnovik(argc, argv, [&](TForm1& f) {
        QTimer::singleShot(20000, [] {
            std::fprintf(stderr, "probe: no box within 20 s\n");
            std::_Exit(3);
        });
        f.IdTime1->SetPort(server.Port());
        f.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));  // loopback before the press
        auto* poll = new QTimer(&f);
        QObject::connect(poll, &QTimer::timeout, &f, [&f, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll->stop();
            for (const QAbstractButton* b : box->buttons()) std::printf("button %s\n", b->text().toUtf8().constData());
            std::fflush(stdout);
            box->done(0);
            QTimer::singleShot(0, &f, [&f] { f.close(); });
        });
        QTimer::singleShot(0, &f, [&f, poll] {
            std::printf("window %s\n", f.Button1->text().toUtf8().constData());
            poll->start(20);
            f.Button1->click();
        });
    });
}
