/*
 * Paints a still picture for one tutorial page. Every page shows a desktop, a vertical bar of
 * colored category rows with an add button after them, and then, by page, a pointer, a dragged
 * row, a list window, or badges linked to their rows. The rows come from the caller or, when the
 * caller gives an empty list, from defaultRows. barRect and rowRect derive every position from the
 * widget's size and the row count, so paintEvent and the helpers share one layout, and each paint
 * works it out again.
 */
#include "shell/TutorialIllustration.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The arrow's tip sits exactly on the given point; the white outline keeps it visible on the dark
// desktop and on colored rows.
void drawPointer(QPainter &painter, QPointF tip)
{
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 20));
    arrow.lineTo(tip + QPointF(5, 15));
    arrow.lineTo(tip + QPointF(9, 23));
    arrow.lineTo(tip + QPointF(12, 21.5));
    arrow.lineTo(tip + QPointF(8, 14));
    arrow.lineTo(tip + QPointF(14, 14));
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawPath(arrow);
}

// A small window listing items: grey text lines, with optional tag dots in the tags' colors.
void drawList(QPainter &painter, const QRectF &frame, int highlighted, const QList<QColor> &tags)
{
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(236, 236, 240));
    // Only the strip's top corners should look rounded: the plain rectangle below covers its lower
    // rounded corners, from 12 down to 22.
    painter.drawRoundedRect(QRectF(frame.left(), frame.top(), frame.width(), 22), 8, 8);
    painter.drawRect(QRectF(frame.left(), frame.top() + 12, frame.width(), 10));
    for (int i = 0; i < 5; ++i) {
        // Rows are 30 apart starting 30 below the top, so the fifth row ends at 30 + 4 × 30 + 26 =
        // 176, inside the 182-high list that paintEvent passes.
        const QRectF row(frame.left() + 8, frame.top() + 30 + i * 30, frame.width() - 16, 26);
        if (i == highlighted) {
            painter.setBrush(QColor(74, 144, 226, 60));
            painter.drawRoundedRect(row, 5, 5);
        }
        painter.setBrush(QColor(190, 190, 198));
        // The line width cycles with i % 3: 45%, 53% and 61% of the row's width.
        painter.drawRoundedRect(QRectF(row.left() + 8, row.top() + 7, row.width() * (0.45 + 0.08 * (i % 3)), 5), 2, 2);
        painter.setBrush(QColor(215, 215, 222));
        painter.drawRoundedRect(QRectF(row.left() + 8, row.top() + 16, row.width() * 0.3, 4), 2, 2);
        if (!tags.isEmpty()) {
            // Row i gets i % 3 + 1 dots, with colors stepping by two through the tags. For
            // example, row 4 draws two dots with tags 4 and 6, each taken modulo the tag count.
            for (int tag = 0; tag <= i % 3; ++tag) {
                painter.setBrush(tags.at((i + tag * 2) % tags.size()));
                painter.drawEllipse(QPointF(row.right() - 10 - tag * 12, row.center().y()), 4.5, 4.5);
            }
        }
    }
}

// A kind of copy as a small badge in its row's color: text, link, image or file.
void drawKindBadge(QPainter &painter, const QPointF &center, int kind, const QColor &color)
{
    // A 36 × 36 badge centered on the given point; the shapes below are laid out from its edges.
    const QRectF badge(center - QPointF(18, 18), QSizeF(36, 36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(badge, 8, 8);
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Kinds 0 to 2 have their own shapes, and any other value draws a file; autoTag passes 0 to 3
    // in the order text, link, image, file.
    switch (kind) {
    case 0: // text
        for (int i = 0; i < 3; ++i)
            painter.drawLine(badge.left() + 9, badge.top() + 11 + i * 7, badge.right() - 9 - (i == 2 ? 7 : 0),
                             badge.top() + 11 + i * 7);
        break;
    case 1: // link
        painter.drawEllipse(QRectF(badge.left() + 7, badge.top() + 13, 13, 10));
        painter.drawEllipse(QRectF(badge.left() + 16, badge.top() + 13, 13, 10));
        break;
    case 2: { // image
        painter.drawRect(badge.adjusted(8, 9, -8, -9));
        QPainterPath hill;
        hill.moveTo(badge.left() + 9, badge.bottom() - 10);
        hill.lineTo(badge.center().x() - 2, badge.center().y() - 1);
        hill.lineTo(badge.right() - 9, badge.bottom() - 10);
        painter.drawPath(hill);
        break;
    }
    default: { // file
        QPainterPath page;
        page.moveTo(badge.left() + 11, badge.top() + 7);
        page.lineTo(badge.right() - 15, badge.top() + 7);
        page.lineTo(badge.right() - 10, badge.top() + 12);
        page.lineTo(badge.right() - 10, badge.bottom() - 7);
        page.lineTo(badge.left() + 11, badge.bottom() - 7);
        page.closeSubpath();
        painter.drawPath(page);
        break;
    }
    }
}
} // namespace

// The eight built-in categories, in a fixed order, each with its default color.
QList<TutorialIllustration::Row> TutorialIllustration::defaultRows()
{
    QList<Row> rows;
    for (PBDefaultCategory kind :
         {PBDefaultCategory::all, PBDefaultCategory::text, PBDefaultCategory::link, PBDefaultCategory::image,
          PBDefaultCategory::file, PBDefaultCategory::note, PBDefaultCategory::other, PBDefaultCategory::email})
        rows.append({kind, defaultBackgroundColor(kind)});
    return rows;
}

// An empty list is replaced by the defaults, so m_rows is never empty; rowRect and paintEvent
// divide by its size.
TutorialIllustration::TutorialIllustration(PBTutorials page, QList<Row> rows, QWidget *parent)
    : QWidget(parent),
      m_page(page),
      m_rows(rows.isEmpty() ? defaultRows() : std::move(rows))
{
    setMinimumSize(360, 200);
}

void TutorialIllustration::setRows(QList<Row> rows)
{
    m_rows = rows.isEmpty() ? defaultRows() : std::move(rows);
    update();
}

// The desktop is the widget inset by 8 at the sides and 6 at the top and bottom.
QRectF TutorialIllustration::screenRect() const { return QRectF(rect()).adjusted(8, 6, -8, -6); }

QRectF TutorialIllustration::barRect() const
{
    const QRectF screen = screenRect();
    // The rows keep the height the bar gives them; a long bar takes the screen's height. The add
    // button follows the last row.
    const double rowHeight = std::min(26.0, (screen.height() - 36) / (m_rows.size() + 1));
    const double height = rowHeight * m_rows.size();
    // Rows and add button together are centered vertically, but the returned rect covers the rows
    // only; the add button lies just below it.
    return QRectF(screen.left() + 18, screen.center().y() - (height + rowHeight) / 2, 26, height);
}

QRectF TutorialIllustration::rowRect(int row) const
{
    const QRectF bar = barRect();
    // This equals barRect's row height, so rowRect(m_rows.size()) lands exactly where the add
    // button goes. The 1.5 inset leaves a gap between rows.
    const double height = bar.height() / m_rows.size();
    return QRectF(bar.left(), bar.top() + row * height, bar.width(), height).adjusted(0, 1.5, 0, -1.5);
}

// Returns -1 when no row has that kind; the autoTag page then leaves that kind out.
int TutorialIllustration::rowOf(PBDefaultCategory kind) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).kind == kind)
            return row;
    }
    return -1;
}

void TutorialIllustration::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = screenRect();
    QLinearGradient desktop(screen.topLeft(), screen.bottomRight());
    desktop.setColorAt(0, QColor(0x2C, 0x3E, 0x50));
    desktop.setColorAt(1, QColor(0x4C, 0x66, 0x80));
    painter.setPen(Qt::NoPen);
    painter.setBrush(desktop);
    painter.drawRoundedRect(screen, 12, 12);

    const QRectF bar = barRect();
    painter.setBrush(QColor(255, 255, 255, 50));
    // The backdrop reaches one row height below the bar so that it also covers the add button.
    painter.drawRoundedRect(bar.adjusted(-4, -6, 4, 6 + bar.height() / m_rows.size()), 7, 7);
    // The drag page lifts the third row, or the last one when there are fewer than three; with a
    // single row that is row 0. Its slot is drawn faint, and -1 lifts nothing on the other pages.
    const int lifted = m_page == PBTutorials::drag ? std::min(2, int(m_rows.size()) - 1) : -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        painter.setBrush(row == lifted ? QColor(255, 255, 255, 70) : m_rows.at(row).color);
        painter.drawRoundedRect(rowRect(row), 4, 4);
    }
    const QRectF add = rowRect(int(m_rows.size()));
    painter.setBrush(QColor(0x95, 0xA5, 0xA6));
    painter.drawRoundedRect(add, 4, 4);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF mid = add.center();
    painter.drawLine(mid - QPointF(5, 0), mid + QPointF(5, 0));
    painter.drawLine(mid - QPointF(0, 5), mid + QPointF(0, 5));
    painter.setPen(Qt::NoPen);
    // The tags of the list: the user's own categories where there are some.
    QList<QColor> tags;
    for (const Row &row : m_rows) {
        if (row.kind == PBDefaultCategory::custom)
            tags.append(row.color);
    }
    if (tags.isEmpty()) {
        for (const Row &row : m_rows)
            tags.append(row.color);
    }

    // The list window sits 40 to the right of the bar and is at most 300 wide, narrower on small
    // widgets.
    const QRectF list(bar.right() + 40, screen.top() + 22, std::min(300.0, screen.width() - 110), 182);
    switch (m_page) {
    case PBTutorials::sideBar: {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // A dashed outline around the whole bar, add button included, with the pointer on the
        // bar's right edge.
        painter.drawRoundedRect(bar.adjusted(-9, -11, 9, 11 + bar.height() / m_rows.size()), 10, 10);
        drawPointer(painter, QPointF(bar.right() - 4, bar.center().y()));
        break;
    }
    case PBTutorials::drag: {
        const QRectF row = rowRect(lifted);
        // The lifted row is shown 30 to the right and 1.6 row heights up, with a shadow drawn
        // first, offset by (2, 3).
        const QRectF dragged = row.translated(30, -row.height() * 1.6);
        painter.setPen(QPen(QColor(255, 255, 255, 210), 2, Qt::DashLine));
        painter.drawLine(row.center() + QPointF(16, 0), dragged.center() + QPointF(0, 10));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRoundedRect(dragged.translated(2, 3), 4, 4);
        painter.setBrush(m_rows.at(lifted).color);
        painter.drawRoundedRect(dragged, 4, 4);
        drawPointer(painter, dragged.center());
        break;
    }
    case PBTutorials::click: {
        // Clicks the second row, or the only row when there is one, and a line leads to the list
        // that row opens.
        const QRectF row = rowRect(std::min(1, int(m_rows.size()) - 1));
        painter.setPen(QPen(QColor(255, 255, 255, 210), 2));
        painter.drawLine(QPointF(row.right() + 6, row.center().y()), QPointF(list.left() - 6, list.top() + 40));
        drawList(painter, list, 1, {});
        drawPointer(painter, row.center());
        break;
    }
    case PBTutorials::tag:
        // The list's third row, which has three tag dots, is highlighted, and the pointer lands in
        // that row near its dots (list.top() + 96 falls within 90 to 116).
        drawList(painter, list, 2, tags);
        drawPointer(painter, QPointF(list.right() - 22, list.top() + 96));
        break;
    case PBTutorials::autoTag: {
        // Each kind of copy goes to its own row.
        const PBDefaultCategory kinds[] = {PBDefaultCategory::text, PBDefaultCategory::link, PBDefaultCategory::image,
                                           PBDefaultCategory::file};
        for (int kind = 0; kind < 4; ++kind) {
            const int rowIndex = rowOf(kinds[kind]);
            if (rowIndex < 0)
                continue;
            // The badges sit 64 apart across the top, alternating between two heights by kind % 2.
            const QPointF badge(list.left() + 40 + kind * 64, screen.top() + 60 + (kind % 2) * 28);
            const QRectF row = rowRect(rowIndex);
            painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.moveTo(badge + QPointF(0, 18));
            // A dashed curve from just below each badge to 6 past the right edge of its row, at
            // the row's vertical center.
            path.cubicTo(badge + QPointF(0, 110), QPointF(row.right() + 60, row.center().y()),
                         QPointF(row.right() + 6, row.center().y()));
            painter.drawPath(path);
            drawKindBadge(painter, badge, kind, m_rows.at(rowIndex).color);
        }
        break;
    }
    }
}
