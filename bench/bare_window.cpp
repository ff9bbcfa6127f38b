// The least a Qt Widgets window program does: an application, one window of the main
// window's size, the event loop. The baseline for the window program's start-up.
// With --text the window also holds a label and a button, so that the font set-up that
// any window with text pays is in the baseline too.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("系统时间：2013-04-08 08:00:00")));
        layout->addWidget(new QPushButton(QStringLiteral("获取时间(&G)")));
    }
    window.resize(368, 150);  // Form1's size
    window.show();
    return app.exec();
}
