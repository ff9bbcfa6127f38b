#pragma once
// 设置…: the window's settings, stored where the kept address is (ServerMemory.h): the file
// of authorities an NTS key exchange trusts, the servers a sync asks beside the box's, and
// the window's language. Nothing is asked of any server here.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sarnovik {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // The stored settings into the fields, and the fields back into the settings.
    void Load();
    void Store() const;

    QLineEdit* TrustFile = nullptr;  // empty: the system's authorities
    QPushButton* ChooseTrustFile = nullptr;
    QLabel* TrustFileNote = nullptr;         // says when the file cannot be read
    QPlainTextEdit* ExtraServers = nullptr;  // one address a line
    QComboBox* Language = nullptr;           // the user's locale, 中文, English

private:
    void showTrustFileNote();
};

}  // namespace sarnovik
