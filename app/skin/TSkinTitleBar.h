#pragma once
// The title bar the skin gives a frameless window: icon (opens the system
// menu), caption, minimize and close. Dragging it moves the window. The system menu opens
// with the window's own actions (its commands of its own, such as settings).

#include <QPoint>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace skin {

struct TSkinDocument;

class TSkinTitleBar : public QWidget {
    Q_OBJECT

public:
    TSkinTitleBar(QWidget* window, const TSkinDocument& skin, bool buttonHints);

    QMenu* SystemMenu() const { return systemMenu_; }
    void ShowSystemMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void syncFromWindow();
    // The window's own actions (QWidget::actions) open the menu, a separator after them.
    void syncWindowActions();

    QWidget* window_;
    QLabel* icon_;
    QLabel* caption_;
    QToolButton* minimize_;
    QToolButton* close_;
    QMenu* systemMenu_;
    QList<QAction*> windowActions_;  // the window's, as the menu shows them now
    QAction* windowActionsSeparator_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace skin
