#pragma once
// One row of the color bar: a narrow tab in the category's colour, flush with the screen edge.
// Under the pointer it widens (0.2 s) into a labelled tab with the whole name, the item count
// (on a badge that keeps it readable on any colour) and a star; a new item of its category makes
// it flash. The row reports hover through
// "colorBarMouseEntered"/"colorBarMouseExited" and hands clicks, drags and menus to its host,
// which also decides when the pointer is on it. While the bar has the keyboard, the row with the
// focus is open too, ringed. GUI thread.

#include "colorbar/ColorBarMetrics.h"
#include "core/PBCategory.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class CategoryCellView;
class QPropertyAnimation;
class QSequentialAnimationGroup;

// What a row asks of the bar that holds it.
class CategoryCellHost {
public:
    virtual ~CategoryCellHost() = default;
    // The window becomes at least this wide (never below the widened width); docked right it grows
    // away from the edge.
    virtual void widenWindow(int width) = 0;
    // A flash ended: the window returns to the bar's width unless a row is open.
    virtual void flashDidEnd() = 0;
    // The last known number of the category's items; none while it is being counted.
    virtual std::optional<qsizetype> knownItemCount(const PBCategory &category) const = 0;
    // The id of the active category (empty for none).
    virtual QString activeCategoryId() const = 0;
    // Whether capture is paused: every tab shows it.
    virtual bool isCapturePaused() const { return false; }
    virtual void rowClicked(CategoryCellView *row) = 0;
    virtual void rowDragStarted(CategoryCellView *row) = 0;
    virtual void rowMenuRequested(CategoryCellView *row, const QPoint &globalPosition) = 0;
    // The window system reports the pointer crossing a tab's edge. Its reports can date from
    // before the bar last moved, so the host tells the rows from where the pointer is now.
    virtual void pointerCrossedTab() = 0;
    // The tab changed its width (the window's shape follows it).
    virtual void tabDidResize() {}
};

class CategoryCellView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int tabWidth READ tabWidth WRITE setTabWidth)
public:
    static constexpr int kAnimationMs = 200;
    // The widest an open tab grows for a long name; beyond it the name is cut with "…".
    static constexpr int kMaxOpenWidth = 360;

    CategoryCellView(CategoryCellHost &host, QWidget *parent = nullptr);
    ~CategoryCellView() override;

    // Stores the category and restyles the row to its narrow look.
    virtual void configure(const PBCategory &category);
    virtual void showNewItemFlash();
    virtual void setExpanded(bool expanded);

    const std::optional<PBCategory> &category() const { return m_category; }
    QString shownName() const { return m_shownName; }
    // The open tab's width: the widened width, or wider as its name needs.
    int openWidth() const;
    // The colour the count is drawn on: the tab's own where the count reads on it at 4.5:1, else
    // the nearest darker or lighter one that does.
    QColor countBadgeColor() const;
    QString countText() const { return m_countText; }
    // The category's item count the bar knows; none while it is being counted.
    std::optional<qsizetype> knownItemCount() const;
    bool isContentVisible() const { return m_contentVisible; }
    bool isActiveStarVisible() const { return m_activeStarVisible; }
    // The star of a custom category's open tab: "active_star", "inactive_star", or empty (none).
    QString starImageName() const;
    bool isMouseIn() const { return m_isMouseIn; }
    // Open for the user: the pointer is on the tab, or the row has the keyboard (also while its menu
    // has it).
    bool isHeldOpen() const { return m_isMouseIn || m_keyboardIn; }
    bool isAnimating() const;
    int tabWidth() const { return m_tabWidth; }
    void setTabWidth(int width);
    int contentWidth() const { return m_contentWidth; }
    QRect tabGeometry() const;
    // The tab's shape as a region of the row (for the window's mask), kept while the tab is unchanged.
    QRegion tabRegion() const;
    // Whether the rounded corners face left (docked right) or right (docked left); none when square.
    std::optional<Qt::Edge> roundedSide() const;
    bool isPressed() const { return m_pressed; }

    // The category's count changed: an open tab shows the new one.
    void itemCountChanged();
    // Capture was paused or resumed: the tab is drawn again.
    void captureStateChanged();
    // What the open tab says under the name: the count, and that capture is paused.
    QString countLine() const;
    // The pointer came onto the tab or left it.
    void pointerEntered();
    void pointerExited();
    void press(const QPoint &tabPosition);
    void release(bool wasDrag);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class CategoryTabView;
    void paintTab(QPainter &painter, const QRect &rect) const;
    QFont nameFont() const;
    QFont countFont() const;
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    int starBoxWidth() const;
    void animateTo(int tabWidth, int contentWidth, std::function<void()> completion);
    void refreshCount();
    bool isActive() const;

    CategoryCellHost &m_host;
    QWidget *m_tab = nullptr;
    std::optional<PBCategory> m_category;
    QString m_shownName;
    QString m_countText;
    int m_tabWidth = 0;
    int m_contentWidth = 0;
    bool m_contentVisible = false;
    bool m_activeStarVisible = false;
    bool m_isMouseIn = false;
    bool m_keyboardIn = false;
    bool m_pressed = false;
    ColorBarMetrics m_metrics;
    bool m_dockedRight = false;
    bool m_rounded = false;
    mutable QRegion m_tabRegion;
    mutable QRect m_tabRegionRect;
    mutable std::optional<Qt::Edge> m_tabRegionSide;
    mutable double m_tabRegionRadius = -1;
    QPointer<QPropertyAnimation> m_animation;
    QPointer<QSequentialAnimationGroup> m_flash;
};
