/*
 * Builds the settings window and moves values between its fields and the stored settings. The
 * constructor makes and connects the widgets and ends with Load. Accepting the dialog only closes
 * it: whoever opened it must call Store to keep the changes. The note under the trust file follows
 * the path's text, whether typed, chosen or loaded.
 */
#include "app/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/QtTranslations.h"
#include "app/ServerMemory.h"

namespace sarnovik {

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("设置"));
    auto* form = new QFormLayout(this);

    TrustFile = new QLineEdit(this);
    TrustFile->setPlaceholderText(tr("本机信任的证书机构"));
    ChooseTrustFile = new QPushButton(tr("浏览…"), this);
    connect(ChooseTrustFile, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, tr("NTS 信任的证书文件"), TrustFile->text(),
                                                            tr("PEM 证书 (*.pem *.crt);;所有文件 (*)"));
        // Cancelling the file box gives an empty string, which must not wipe the path already
        // entered.
        if (!chosen.isEmpty()) TrustFile->setText(chosen);
    });
    auto* trustRow = new QHBoxLayout;
    trustRow->addWidget(TrustFile, 1);
    trustRow->addWidget(ChooseTrustFile);
    form->addRow(tr("NTS 信任的证书："), trustRow);
    TrustFileNote = new QLabel(this);
    // The note quotes a typed path, which automatic detection could otherwise take for markup.
    TrustFileNote->setTextFormat(Qt::PlainText);
    form->addRow(QString(), TrustFileNote);
    connect(TrustFile, &QLineEdit::textChanged, this, &SettingsDialog::showTrustFileNote);

    ExtraServers = new QPlainTextEdit(this);
    ExtraServers->setPlaceholderText(tr("每行一个地址，例如 ntp://127.0.0.1"));
    // Tab moves on to the next field instead of putting a tab character into an address.
    ExtraServers->setTabChangesFocus(true);
    form->addRow(tr("校对时间时另外询问的服务器："), ExtraServers);
    form->addRow(QString(), new QLabel(tr("多台服务器时，按其中多数一致的时间校对"), this));

    Language = new QComboBox(this);
    // Each entry carries its stored value as data, so Load and Store do not depend on the label
    // shown.
    Language->addItem(tr("跟随系统"), QString());
    Language->addItem(QStringLiteral("中文"), QString::fromLatin1(kLanguageChinese));
    Language->addItem(QStringLiteral("English"), QString::fromLatin1(kLanguageEnglish));
    form->addRow(tr("语言："), Language);
    form->addRow(QString(), new QLabel(tr("语言在下次启动时生效"), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Must come after all the widgets are made, since it writes into them.
    Load();
}

void SettingsDialog::Load() {
    TrustFile->setText(NtsCaFileSetting());
    ExtraServers->setPlainText(ExtraServersSetting().join(QLatin1Char('\n')));
    // A stored value that no entry has gives -1 and shows the first entry; a later Store then
    // replaces that value with the first entry's.
    const int language = Language->findData(LanguageSetting());
    Language->setCurrentIndex(language >= 0 ? language : 0);
    // setText signals only a changed text, so loading the same path again would not check the file
    // anew without this call.
    showTrustFileNote();
}

void SettingsDialog::Store() const {
    SetNtsCaFileSetting(TrustFile->text().trimmed());
    // An empty field splits into one empty line; SetExtraServersSetting drops it along with other
    // blank lines.
    SetExtraServersSetting(ExtraServers->toPlainText().split(QLatin1Char('\n')));
    SetLanguageSetting(Language->currentData().toString());
}

void SettingsDialog::showTrustFileNote() {
    const QString path = TrustFile->text().trimmed();
    // The file is read at every change of the text, so a half-typed path shows the note until it
    // names a readable certificate file.
    TrustFileNote->setText(path.isEmpty() || TrustFileReadable(path) ? QString() : tr("无法读取证书文件 %1").arg(path));
}

}  // namespace sarnovik
