/*
 * Builds one row of the colour bar. CategoryCellView keeps a category's state and geometry, and
 * its child CategoryTabView paints through paintTab() and turns pointer input into press(),
 * release() and drag calls. The row widens its tab on pointer entry or keyboard focus and narrows
 * it again when both have left, animating the tabWidth property. Its content (star, name, count)
 * appears only when the widening animation ends while the row is still held open. The
 * CategoryCellHost supplies the active category, the pause state and item counts, widens the
 * window, and is told of clicks, drags, menus, tab resizes and the end of a flash. paintTab()
 * draws nothing until configure() has given the row a category.
 */
#include "colorbar/CategoryCellView.h"

#include "colorbar/ColorBarRowAccessible.h"
#include "controls/Contrast.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <cmath>

namespace {

// Ten points alternate between the full radius and 45% of it, starting straight up and stepping
// 36°, which gives a five-pointed star.
QPainterPath starPath(const QPointF &centre, double radius)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? radius : radius * 0.45;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// The coloured tab: paints the row and turns pointer events into the row's hover, press and drag.
class CategoryTabView : public QWidget {
public:
    CategoryTabView(CategoryCellView *row, CategoryCellHost &host) : QWidget(row), m_row(row), m_host(host)
    {
        // Hover and mouse tracking make enter, leave and move events arrive without a button held.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_row->paintTab(painter, rect());
    }
    void enterEvent(QEnterEvent *) override { m_host.pointerCrossedTab(); }
    void leaveEvent(QEvent *) override { m_host.pointerCrossedTab(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressPosition = event->position().toPoint();
        m_row->press(m_pressPosition);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_row->isPressed() || !(event->buttons() & Qt::LeftButton))
            return;
        // A drag starts only once the pointer has moved the platform's start-drag distance (as a
        // Manhattan length) from the press point.
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        // The guard lets release() run only if the row still exists after the host's drag
        // handling.
        const QPointer<CategoryCellView> row(m_row);
        m_host.rowDragStarted(m_row);
        // Passing true here ends the press without reporting a click.
        if (row)
            row->release(true);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releases only a press the row has seen, so a release that began elsewhere is ignored.
        if (event->button() == Qt::LeftButton && m_row->isPressed())
            m_row->release(false);
    }
    void contextMenuEvent(QContextMenuEvent *event) override { m_host.rowMenuRequested(m_row, event->globalPos()); }

private:
    CategoryCellView *m_row;
    CategoryCellHost &m_host;
    QPoint m_pressPosition;
};

CategoryCellView::CategoryCellView(CategoryCellHost &host, QWidget *parent)
    : QWidget(parent),
      m_host(host),
      m_metrics(ColorBarMetrics::current())
{
    ColorBarRowAccessible::installFactory();
    m_tab = new CategoryTabView(this, host);
    m_tabWidth = m_metrics.barWidth;
}

std::optional<qsizetype> CategoryCellView::knownItemCount() const
{
    // The count is absent until configure() sets a category.
    return m_category ? m_host.knownItemCount(*m_category) : std::nullopt;
}

CategoryCellView::~CategoryCellView() = default;

namespace {
constexpr int kPadding = 6;
constexpr int kBadgePadding = 4;
} // namespace

QFont CategoryCellView::nameFont() const
{
    QFont name = font();
    name.setPointSize(m_metrics.nameFontSize);
    name.setBold(true);
    return name;
}

QFont CategoryCellView::countFont() const
{
    QFont count = font();
    // The count font is 3 points smaller than the name font, never below 8.
    count.setPointSize(std::max(8, m_metrics.nameFontSize - 3));
    return count;
}

QColor CategoryCellView::backgroundColor() const
{
    // An invalid category colour falls back to grey, and white for the text.
    return m_category && m_category->backgroundColor().isValid() ? m_category->backgroundColor() : QColor(0x7F8C8D);
}

QColor CategoryCellView::foregroundColor() const
{
    return m_category && m_category->foregroundColor().isValid() ? m_category->foregroundColor() : QColor(Qt::white);
}

int CategoryCellView::starBoxWidth() const
{
    // Only custom categories have a star name, so other categories get no star box. With a
    // barWidth of 20 the radius is 5.6, int(11.2) = 11, and the box is 11 + 4 + 2 = 17 px.
    if (starImageName().isEmpty())
        return 0;
    const double starRadius = std::max(3.0, m_metrics.barWidth * 0.28);
    return int(starRadius * 2) + 4 + 2;
}

int CategoryCellView::openWidth() const
{
    // The count is not known before the tab opens: room for a few digits is kept.
    const QString digits = QStringLiteral("00000");
    // While capture is paused the sample carries the paused wording as well, just as countLine()
    // shows it.
    const QString sample =
        m_host.isCapturePaused() ? L("ColorBar.Row.CountPaused").arg(digits, L("ColorBar.Row.Paused")) : digits;
    const int name = QFontMetrics(nameFont()).horizontalAdvance(m_shownName) + 2;
    const int count = QFontMetrics(countFont()).horizontalAdvance(sample) + 2 * kBadgePadding;
    const int needed = 2 * kPadding + starBoxWidth() + std::max(name, count);
    // The result is clamped between expandedWidth and kMaxOpenWidth. With expandedWidth 120 and a
    // maximum of 200, a need of 90 gives 120 and a need of 300 gives 200.
    return std::clamp(needed, m_metrics.expandedWidth, std::max(m_metrics.expandedWidth, int(kMaxOpenWidth)));
}

QColor CategoryCellView::countBadgeColor() const { return Contrast::readableOn(backgroundColor(), foregroundColor()); }

void CategoryCellView::configure(const PBCategory &category)
{
    // Qt's stop() does not emit finished, so no completion of an old widening or flash acts on the
    // new category.
    if (m_animation)
        m_animation->stop();
    if (m_flash)
        m_flash->stop();
    m_contentVisible = false;
    m_category = category;
    m_shownName = category.name();
    m_metrics = ColorBarMetrics::current();
    m_dockedRight = ColorBarPlacement::isDockedRight();
    m_rounded = ColorBarPlacement::isRounded();
    m_tabWidth = m_metrics.barWidth;
    m_contentWidth = m_metrics.restingContentWidth;
    m_activeStarVisible = isActive();
    // A hidden category collapses to zero height and is hidden, so it takes no room in the bar.
    setFixedHeight(category.isHidden() ? 0 : m_metrics.rowHeight);
    setVisible(!category.isHidden());
    m_tab->setGeometry(tabGeometry());
    m_tab->update();
    // The pointer stays where it was: no new enter would widen the row under it again.
    if (isHeldOpen() && !category.isHidden())
        setExpanded(true);
}

bool CategoryCellView::isActive() const
{
    const QString active = m_host.activeCategoryId();
    // An empty active id means no row is active.
    return m_category && !active.isEmpty() && m_category->id() == active;
}

QString CategoryCellView::starImageName() const
{
    if (!m_category || m_category->type() != PBDefaultCategory::custom)
        return {};
    return isActive() ? QStringLiteral("active_star") : QStringLiteral("inactive_star");
}

std::optional<Qt::Edge> CategoryCellView::roundedSide() const
{
    if (!m_rounded)
        return std::nullopt;
    // The rounded corners face away from the screen edge the bar is docked to.
    return m_dockedRight ? Qt::LeftEdge : Qt::RightEdge;
}

QRect CategoryCellView::tabGeometry() const
{
    const int x = m_dockedRight ? width() - m_tabWidth : 0;
    return QRect(x, 0, m_tabWidth, height());
}

QRegion CategoryCellView::tabRegion() const
{
    const QRect tab = tabGeometry();
    const std::optional<Qt::Edge> side = roundedSide();
    // The region is cached and rebuilt only when the rectangle, rounded side or corner radius
    // changes.
    if (tab != m_tabRegionRect || side != m_tabRegionSide || m_metrics.cornerRadius != m_tabRegionRadius) {
        m_tabRegionRect = tab;
        m_tabRegionSide = side;
        m_tabRegionRadius = m_metrics.cornerRadius;
        m_tabRegion =
            QRegion(ColorBarPlacement::tabShape(QRectF(tab), m_metrics.cornerRadius, side).toFillPolygon().toPolygon());
    }
    return m_tabRegion;
}

// Each step of the tabWidth animation lands here, so the tab is re-laid out and the host is told
// on every frame.
void CategoryCellView::setTabWidth(int width)
{
    m_tabWidth = width;
    m_tab->setGeometry(tabGeometry());
    m_tab->update();
    m_host.tabDidResize();
}

void CategoryCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the tab pinned to the screen-side edge after the row is resized.
    m_tab->setGeometry(tabGeometry());
}

bool CategoryCellView::isAnimating() const
{
    return (m_animation && m_animation->state() == QAbstractAnimation::Running)
           || (m_flash && m_flash->state() == QAbstractAnimation::Running);
}

void CategoryCellView::animateTo(int tabWidth, int contentWidth, std::function<void()> completion)
{
    if (m_animation)
        m_animation->stop();
    // The content width is set at once, while the tab width animates from its current value. A new
    // call replaces any running animation.
    m_contentWidth = contentWidth;
    auto *animation = new QPropertyAnimation(this, "tabWidth", this);
    animation->setDuration(kAnimationMs);
    animation->setEndValue(tabWidth);
    // The completion uses the row as its context, so it is dropped if the row is destroyed first.
    connect(animation, &QPropertyAnimation::finished, this, std::move(completion));
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CategoryCellView::setExpanded(bool expanded)
{
    m_contentVisible = false;
    const int open = openWidth();
    if (expanded) {
        // The window is widened before the tab grows, so the growing tab has room.
        m_host.widenWindow(open);
        m_activeStarVisible = false;
    }
    const int tab = expanded ? open : m_metrics.barWidth;
    // With open 150, expandedWidth 120 and expandedContentWidth 100, the content width is 150 − 20
    // = 130.
    const int content =
        expanded ? open - (m_metrics.expandedWidth - m_metrics.expandedContentWidth) : m_metrics.barWidth;
    animateTo(tab, content, [this, expanded] {
        // Rechecks on completion: if the pointer and keyboard left during the animation, the
        // content stays hidden.
        if (expanded && !m_contentVisible && isHeldOpen()) {
            m_contentVisible = true;
            m_tab->update();
            refreshCount();
        } else if (!expanded && !isHeldOpen()) {
            m_activeStarVisible = isActive();
            m_tab->update();
        }
    });
    m_tab->update();
}

void CategoryCellView::refreshCount()
{
    if (!m_category)
        return;
    const std::optional<qsizetype> count = m_host.knownItemCount(*m_category);
    const QString text = count ? QString::number(*count) : QString();
    // Unchanged text skips the repaint and the accessibility event. An unknown count gives empty
    // text, so no count line is drawn.
    if (text == m_countText)
        return;
    m_countText = text;
    m_tab->update();
    // Accessibility tools are told that the row's name changed along with its count.
    if (QAccessible::isActive()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

void CategoryCellView::captureStateChanged() { m_tab->update(); }

QString CategoryCellView::countLine() const
{
    if (!m_host.isCapturePaused())
        return m_countText;
    return m_countText.isEmpty() ? L("ColorBar.Row.Paused")
                                 : L("ColorBar.Row.CountPaused").arg(m_countText, L("ColorBar.Row.Paused"));
}

void CategoryCellView::itemCountChanged()
{
    // While the content is hidden the count is not read. It is refreshed when the tab has opened.
    if (m_contentVisible)
        refreshCount();
}

void CategoryCellView::showNewItemFlash()
{
    // A fully open tab only refreshes its count instead of flashing.
    if (m_tabWidth == openWidth()) {
        refreshCount();
        return;
    }
    m_contentVisible = false;
    // The window is widened first. The flash then grows the tab to flashWidth and shrinks it back
    // to barWidth, and the host is told when it ends.
    m_host.widenWindow(m_metrics.expandedWidth);
    if (m_flash)
        m_flash->stop();
    auto *flash = new QSequentialAnimationGroup(this);
    auto *out = new QPropertyAnimation(this, "tabWidth", flash);
    out->setDuration(kAnimationMs);
    out->setEndValue(m_metrics.flashWidth);
    auto *back = new QPropertyAnimation(this, "tabWidth", flash);
    back->setDuration(kAnimationMs);
    back->setEndValue(m_metrics.barWidth);
    flash->addAnimation(out);
    flash->addAnimation(back);
    connect(flash, &QSequentialAnimationGroup::finished, this, [this] { m_host.flashDidEnd(); });
    m_flash = flash;
    flash->start(QAbstractAnimation::DeleteWhenStopped);
}

void CategoryCellView::pointerEntered()
{
    m_isMouseIn = true;
    setExpanded(true);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseEntered);
}

void CategoryCellView::pointerExited()
{
    m_isMouseIn = false;
    // Keyboard focus keeps the tab open after the pointer leaves.
    if (!m_keyboardIn)
        setExpanded(false);
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseExited);
}

void CategoryCellView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The widening is started only if the pointer had not already opened the row, so a running
    // animation is not restarted.
    const bool wasOpen = isHeldOpen();
    m_keyboardIn = true;
    if (!wasOpen)
        setExpanded(true);
    m_tab->update();
}

void CategoryCellView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The row's own menu takes the keys for a while: the row stays open beside it.
    if (event->reason() != Qt::PopupFocusReason) {
        m_keyboardIn = false;
        if (!m_isMouseIn)
            setExpanded(false);
    }
    m_tab->update();
}

void CategoryCellView::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key or Shift+F10 on the row: its menu opens beside the open tab.
    const QRect tab = tabGeometry();
    // The menu is anchored at the tab's inner edge, halfway down.
    m_host.rowMenuRequested(this, mapToGlobal(QPoint(m_dockedRight ? tab.left() : tab.right(), tab.center().y())));
    event->accept();
}

void CategoryCellView::press(const QPoint &)
{
    m_pressed = true;
    m_tab->update();
}

void CategoryCellView::release(bool wasDrag)
{
    m_pressed = false;
    m_tab->update();
    // The guard lets the rest run only if the row still exists after the host handles the click.
    const QPointer<CategoryCellView> self(this);
    if (!wasDrag)
        m_host.rowClicked(this);
    if (!self)
        return;
    setExpanded(false);
    m_activeStarVisible = isActive();
    m_contentVisible = false;
    // Listeners are told the pointer left, since the tab closes even if the pointer is still over
    // it.
    NotificationCenter::defaultCenter().post(NotificationName::colorBarMouseExited);
}

void CategoryCellView::paintTab(QPainter &painter, const QRect &rect) const
{
    if (!m_category)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = backgroundColor();
    if (m_pressed)
        background.setAlphaF(0.8f);
    // The border takes 90% of each colour channel, a slightly darker shade of the fill.
    const QColor border =
        QColor::fromRgbF(background.redF() * 0.9f, background.greenF() * 0.9f, background.blueF() * 0.9f);
    // The half-pixel inset puts the 1 px border on pixel centres.
    const QPainterPath path =
        ColorBarPlacement::tabShape(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), m_metrics.cornerRadius, roundedSide());
    painter.fillPath(path, background);
    if (m_host.isCapturePaused() && !m_contentVisible) {
        // Paused: the tab is striped, so the bar says it whatever the tray shows (an open tab says
        // it in words, under its name).
        painter.save();
        painter.setClipPath(path);
        QColor stripe = foregroundColor();
        stripe.setAlphaF(0.35f);
        painter.setPen(QPen(stripe, 2));
        // Stripes run every 7 px, starting one height to the left, so the diagonals cover the
        // tab's left corner too.
        for (int x = -rect.height(); x < rect.width(); x += 7)
            painter.drawLine(QPointF(x, rect.height()), QPointF(x + rect.height(), 0));
        painter.restore();
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    const QColor foreground = foregroundColor();
    if (m_keyboardIn) {
        // Where the keyboard is, in the text's colour, which stands out on the tab's.
        painter.setPen(QPen(foreground, 2));
        painter.drawPath(ColorBarPlacement::tabShape(QRectF(rect).adjusted(3, 3, -3, -3),
                                                     std::max(0, m_metrics.cornerRadius - 2), roundedSide()));
    }
    const double starRadius = std::max(3.0, m_metrics.barWidth * 0.28);
    // A closed tab shows only a filled star for the active category, centred in the bar-wide strip
    // at the screen edge.
    if (m_activeStarVisible && !m_contentVisible) {
        const QPointF centre(m_dockedRight ? rect.right() - m_metrics.barWidth / 2.0 : m_metrics.barWidth / 2.0,
                             rect.height() / 2.0);
        painter.fillPath(starPath(centre, starRadius), foreground);
    }
    if (!m_contentVisible)
        return;

    // Open tab: the star (custom categories) on the side away from the screen edge, then the texts.
    QRect content = rect.adjusted(kPadding, 2, -kPadding, -2);
    const QString star = starImageName();
    if (!star.isEmpty()) {
        const int starBox = starBoxWidth() - 2;
        // The star box sits on the side away from the docked edge: on the left when docked right.
        const QRect box = m_dockedRight
                              ? QRect(content.left(), content.top(), starBox, content.height())
                              : QRect(content.right() - starBox + 1, content.top(), starBox, content.height());
        const QPainterPath shape = starPath(QRectF(box).center(), starRadius);
        if (star == QLatin1String("active_star")) {
            painter.fillPath(shape, foreground);
        } else {
            painter.setPen(QPen(foreground, 1.2));
            painter.drawPath(shape);
        }
        // The texts lose the star box plus a 2 px gap.
        content = m_dockedRight ? content.adjusted(starBox + 2, 0, 0, 0) : content.adjusted(0, 0, -starBox - 2, 0);
    }
    const QFont name = nameFont();
    const QFont count = countFont();
    const QFontMetrics nameMetrics(name);
    const QFontMetrics countMetrics(count);
    const QString countText = countLine();
    const int textHeight = nameMetrics.height() + (countText.isEmpty() ? 0 : countMetrics.height());
    // The name and count lines are centred together vertically, never starting above the content
    // top.
    const int top = content.top() + std::max(0, (content.height() - textHeight) / 2);
    const Qt::Alignment alignment = (m_dockedRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setPen(foreground);
    painter.setFont(name);
    painter.drawText(QRect(content.left(), top, content.width(), nameMetrics.height()), alignment,
                     nameMetrics.elidedText(m_shownName, Qt::ElideRight, content.width()));
    if (!countText.isEmpty()) {
        // The count in the name's colour, on a badge where the tab's colour would not let it read.
        const int width = countMetrics.horizontalAdvance(countText) + 2 * kBadgePadding;
        const QRect badge(m_dockedRight ? content.right() + 1 - width : content.left(), top + nameMetrics.height(),
                          std::min(width, content.width()), countMetrics.height());
        const QColor fill = countBadgeColor();
        // The badge fill is painted only when Contrast picked a colour other than the tab's own.
        if (fill != background) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
        }
        painter.setPen(foreground);
        painter.setFont(count);
        painter.drawText(badge, Qt::AlignCenter, countText);
    }
}
