#pragma once
// The window the ignored-applications "+" opens: the installed applications by name and icon, as
// the desktop's menus list them, found by typing part of a name; several may be chosen. "Other
// File…" still takes any application's .desktop file. The applications are read off the GUI
// thread. GUI thread.

#include <QDialog>
#include <QStringList>

#include <functional>

class DesktopEntries;
class QLineEdit;
class QListWidget;
class QPushButton;

class ApplicationPicker : public QDialog {
    Q_OBJECT
public:
    // `listed`: the desktop ids already ignored, left out of the list. `chooseFile` asks for
    // .desktop files for "Other File…".
    ApplicationPicker(DesktopEntries &installed, const QStringList &listed, std::function<QStringList()> chooseFile,
                      QWidget *parent = nullptr);

    // The .desktop files of the applications chosen (after exec() answered Accepted).
    QStringList chosenFiles() const { return m_chosen; }
    // Whether the installed applications are read and listed.
    bool isLoaded() const { return m_loaded; }

    QLineEdit *searchField = nullptr;
    QListWidget *applicationList = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *otherFileButton = nullptr;

private:
    void filter();
    void accept() override;

    std::function<QStringList()> m_chooseFile;
    QStringList m_chosen;
    bool m_loaded = false;
};
