#pragma once
// Ctrl+Tab and Ctrl+Shift+Tab move the focus on from a text editor that keeps Tab for itself (it
// types a tab there), as they do in the desktop's text views. One filter on the application covers
// every window. GUI thread.

#include <QObject>

class EditorTabKeys : public QObject {
public:
    // Installs the filter on the application for its lifetime.
    EditorTabKeys();
    ~EditorTabKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
