#pragma once
// The color bar by keyboard. Its window never takes the focus by itself (a click on the bar
// leaves the keyboard where it was); the program's menu gives it the keyboard on request. Its rows
// and the add button are then reached by Up, Down, Home, End and Tab; Return or Space opens a
// row's list (on the add button: a new category), the Menu key or Shift+F10 a row's menu, and
// Escape gives the keyboard back to the window that had it. While the bar has the keyboard it
// does not hide itself. GUI thread.

#include <QObject>
#include <QPointer>

#include <vector>

class AddButtonView;
class CategoryCellView;
class ColorBarHover;
class MainViewController;
class QKeyEvent;
class QWidget;
class Workspace;

class ColorBarKeys : public QObject {
public:
    ColorBarKeys(MainViewController &bar, ColorBarHover &hover, const std::vector<CategoryCellView *> &rows,
                 AddButtonView &addButton, Workspace &workspace);

    // Shows the bar when it is hidden and gives it the keyboard, on the active category's row
    // (else the first row). False when the bar cannot be shown (it stepped aside for a
    // full-screen window).
    bool takeKeyboard();
    // Whether the bar's window has the keyboard.
    bool hasKeyboard() const;
    // The rows were made again: Tab goes through them in order, then the add button; a focus lost
    // with a removed row goes to the first one.
    void rowsChanged();
    // A key the focused row or add button left to the bar; true when the bar used it.
    bool keyPressed(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *barWindow() const;
    // The rows shown and the add button, top to bottom.
    std::vector<QWidget *> stops() const;
    void focusStop(QWidget *stop);
    void giveKeyboardBack();
    void allowFocus(bool allowed);
    void keyboardLeft();

    MainViewController &m_bar;
    ColorBarHover &m_hover;
    const std::vector<CategoryCellView *> &m_rows;
    AddButtonView &m_addButton;
    Workspace &m_workspace;
    // The program's window that had the keyboard before the bar took it.
    QPointer<QWidget> m_previous;
    // Given the keyboard and not left it since.
    bool m_holding = false;
    bool m_watching = false;
};
