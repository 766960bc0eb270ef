#pragma once
// The window that shows a row's preview beside the list. It never takes the focus (the arrow
// keys keep moving the list's selection), takes its content's size within the screen's available
// area, and sits beside the list window at the row's height: at its right, or at its left when
// only that side has room. Where neither side holds it, it takes the roomier side and steps above
// or below the row, so it never covers the selected row. A content that grows later (a file's
// picture read) has it placed again. GUI thread.

#include <QPointer>
#include <QRect>
#include <QWidget>

class PreviewPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 4;

    explicit PreviewPopover(QWidget *parent = nullptr);

    // Shows `content` (kept by the popover, reused between previews) beside `list` at the height
    // of `row`, both in global coordinates.
    void show(QWidget *content, const QRect &row, const QRect &list);
    void close();
    QWidget *content() const { return m_content; }

    // Where a window of `size` goes beside `list` at the height of `row`, within `available`.
    static QPoint placement(const QSize &size, const QRect &row, const QRect &list, const QRect &available);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Takes the content's size and the place that goes with it.
    void fit();

    QPointer<QWidget> m_content;
    QRect m_row;
    QRect m_list;
};
