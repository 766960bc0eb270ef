#pragma once
// Where the color bar's window stands and how it is drawn out: the rows stacked with the add
// button below them, the window's width (the bar's, or widened under the pointer) and its shape,
// and its place at the docking edge of its screen, at the top remembered for that screen. GUI thread.

#include "core/PBCategory.h"

#include <QList>
#include <QRect>

#include <vector>

class CategoryCellView;
class PBScreenMonitor;
class QScreen;
class QWidget;

class ColorBarLayout {
public:
    // `view` holds the rows and the add button; the rows mirror `categories`.
    ColorBarLayout(QWidget &view, const QList<PBCategory> &categories, const std::vector<CategoryCellView *> &rows,
                   QWidget &addButton, PBScreenMonitor &monitor);

    void layoutRows();
    void updateShape();
    // One geometry change to that width at the docking edge, the top kept.
    void setWindowWidth(int width);
    // The bar at the docking edge at that top, at the width it was last given.
    void moveToTop(int top);
    // The screen the bar is placed on: the monitor's, else (before the bar took one) its window's.
    QScreen *placementScreen() const;
    void placeSideBarOnScreen();
    // The window system moved the window: it goes back to the docking edge (a few times at most).
    void keepDockedEdge();
    // The window's width returns to the bar's when it is the widened width.
    void collapseExpandedBar();
    // At least `width` and the widened width, and no narrower than the window is already.
    void widenWindow(int width);
    // A flash ended: the bar's width again unless a row is open.
    void flashDidEnd();

private:
    QWidget *barWindow() const;
    int visibleCategoryCount() const;
    // The bar's top on a screen: the remembered one while the bar fits there, else the centred one,
    // which is remembered from then on.
    int barTop(QScreen *screen, int height);
    // The width the window was last given (what the window system reports can be an older one).
    int givenWidth() const;
    // The window's geometry at the docking edge of the placement screen.
    QRect dockedGeometry(int width, int top) const;

    QWidget &m_view;
    const QList<PBCategory> &m_categories;
    const std::vector<CategoryCellView *> &m_rows;
    QWidget &m_addButton;
    PBScreenMonitor &m_monitor;
    int m_edgeCorrections = 0;
    int m_width = 0; // the width the window was last given; 0 before it was
};
