// The least a Qt Widgets window program does: an application, one window of the main
// window's size, the event loop. The baseline for the window program's start-up.
// With --text the window also holds a label and a button, so that the font set-up that
// any window with text pays is in the baseline too. With --window-texts it shows the window
// program's own Chinese texts (title, labels, four buttons, the server box and its list, the
// status line) in the same font: the face "宋体" at 12 pixels, found through the same
// substitutes; the least those texts cost, whatever program shows them.
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

namespace {

void ShowTheWindowsTexts(QWidget& window) {
    QFont::insertSubstitutions(
        QStringLiteral("宋体"),
        {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
         QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
         QStringLiteral("Droid Sans Fallback")});
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    window.setFont(font);
    window.setWindowTitle(QStringLiteral("Sarnovik[毫秒级]1.0.20130408"));
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("网络地址")));
    auto* box = new QComboBox;
    box->setEditable(true);
    box->addItems({QStringLiteral("129.6.15.28"), QStringLiteral("129.6.15.29"), QStringLiteral("ntp://ntp.ntsc.ac.cn"),
                   QStringLiteral("ntp://ntp.aliyun.com"), QStringLiteral("ntp://time1.cloud.tencent.com"),
                   QStringLiteral("ntp://cn.pool.ntp.org"), QStringLiteral("ntp://time.windows.com"),
                   QStringLiteral("ntp://pool.ntp.org")});
    column->addWidget(box);
    column->addWidget(new QLabel(QStringLiteral("系统时间：")));
    column->addWidget(new QLabel(QStringLiteral("网络时间：")));
    for (const char* caption : {"获取时间(&G)", "校对时间(&A)", "软件升级", "退出程序(&X)"})
        column->addWidget(new QPushButton(QString::fromUtf8(caption)));
    auto* status = new QStatusBar;
    status->addWidget(new QLabel(QStringLiteral("绿色版 免安装 无广告 无插件")), 1);
    column->addWidget(status);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("系统时间：2013-04-08 08:00:00")));
        layout->addWidget(new QPushButton(QStringLiteral("获取时间(&G)")));
    } else if (argc > 1 && std::strcmp(argv[1], "--window-texts") == 0) {
        ShowTheWindowsTexts(window);
    }
    window.resize(368, 150);  // Form1's size
    window.show();
    return app.exec();
}
