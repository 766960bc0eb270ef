#pragma once
// The picture of a welcome page: a sketch of the screen with the color bar as the user has it (its
// rows in their order and colors), drawn for the page's subject. GUI thread.

#include "core/PBDefaultCategory.h"
#include "shell/PBTutorials.h"

#include <QColor>
#include <QList>
#include <QWidget>

class TutorialIllustration : public QWidget {
public:
    // A row of the bar as the picture draws it.
    struct Row {
        PBDefaultCategory kind = PBDefaultCategory::custom;
        QColor color;
    };
    // The built-in rows in their first order and colors.
    static QList<Row> defaultRows();

    TutorialIllustration(PBTutorials page, QList<Row> rows, QWidget *parent = nullptr);
    const QList<Row> &rows() const { return m_rows; }
    // The bar's rows to draw (the built-in ones when empty).
    void setRows(QList<Row> rows);
    // Where the picture draws the bar's row.
    QRectF rowRect(int row) const;
    QSize sizeHint() const override { return {520, 250}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF screenRect() const;
    QRectF barRect() const;
    int rowOf(PBDefaultCategory kind) const;

    PBTutorials m_page;
    QList<Row> m_rows;
};
