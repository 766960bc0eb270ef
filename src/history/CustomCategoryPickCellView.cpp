/*
 * One row of the category picker: a check box, a colour swatch and the category's name in a row.
 * configure fills it from a category and ticks the box when the item already carries a category
 * with the same id; a click on the box hands its new state to the checkBtnClick callback that the
 * owner sets.
 */
#include "history/CustomCategoryPickCellView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

CustomCategoryPickCellView::CustomCategoryPickCellView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomCategoryPickCellView"));
    checkBtn = new QCheckBox(this);
    checkBtn->setObjectName(QStringLiteral("checkBtn"));
    colorView = new QWidget(this);
    colorView->setObjectName(QStringLiteral("colorView"));
    colorView->setFixedSize(14, 14);
    // Auto fill makes the swatch paint its palette's Window colour, which configure sets to the
    // category's colour.
    colorView->setAutoFillBackground(true);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // Plain text, so a category name is never read as rich-text markup.
    nameLabel->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(checkBtn);
    layout->addWidget(colorView);
    layout->addWidget(nameLabel, 1);
    connect(checkBtn, &QCheckBox::clicked, this, &CustomCategoryPickCellView::checkBtnAction);
}

void CustomCategoryPickCellView::configure(const PBCategory &category, const PBItem &item)
{
    QPalette palette = colorView->palette();
    palette.setColor(QPalette::Window, category.backgroundColor());
    colorView->setPalette(palette);
    nameLabel->setText(category.name());
    checkBtn->setAccessibleName(category.name());
    const auto &categories = item.categories();
    checkBtn->setChecked(std::any_of(categories.cbegin(), categories.cend(),
                                     [&](const PBCategory &carried) { return carried.id() == category.id(); }));
}

void CustomCategoryPickCellView::checkBtnAction()
{
    // With no callback set, a click only changes the box.
    if (checkBtnClick)
        checkBtnClick(checkBtn->isChecked());
}
