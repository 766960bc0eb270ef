#pragma once
// Shift+F10 opens the focused control's menu, as the Menu key does (the toolkit maps only the
// Menu key). One filter on the application covers every window. GUI thread.

#include <QObject>

class ContextMenuKey : public QObject {
public:
    // Installs the filter on the application for its lifetime.
    ContextMenuKey();
    ~ContextMenuKey() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
