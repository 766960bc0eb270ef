/*
 * Small widgets for the cells of a category table: a colour swatch, a star toggle for the active
 * category, a display check box and a delete button. Each interactive cell reports through a
 * public handler callback that its owner assigns. With no handler set, a click changes only the
 * cell's own look.
 */
#include "preferences/SettingCategoryCells.h"

#include "controls/Contrast.h"
#include "platform/Strings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

SettingCategoryColorCell::SettingCategoryColorCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingCategoryColorCell"));
}

void SettingCategoryColorCell::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SettingCategoryColorCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The swatch is 18 by 18 and centred: half its size is taken from the cell's centre. For
    // example, a 40 by 30 cell has its centre at (20, 15), which puts the swatch corner at (11,
    // 6).
    const QRectF swatch = QRectF(0, 0, 18, 18).translated(QRectF(rect()).center() - QPointF(9, 9));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // An invalid colour, the default, is filled with the window colour, so an unset cell shows an
    // empty outline.
    painter.setBrush(m_color.isValid() ? m_color : palette().color(QPalette::Window));
    painter.drawRoundedRect(swatch, 2, 2);
}

SettingCategoryActiveCell::SettingCategoryActiveCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingCategoryActiveCell"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    btnActive = new QToolButton(this);
    btnActive->setCheckable(true);
    btnActive->setAutoRaise(true);
    btnActive->setToolTip(L("Settings.Category.Active.tip"));
    btnActive->setAccessibleName(L("Settings.Category.Active.tip"));
    layout->addWidget(btnActive, 0, Qt::AlignCenter);
    connect(btnActive, &QToolButton::clicked, this, &SettingCategoryActiveCell::clickActiveBtn);
    // The cell starts as an unfilled star until configure is called.
    setImage(QStringLiteral("inactive"));
}

void SettingCategoryActiveCell::setImage(const QString &name)
{
    m_imageName = name;
    // Only the name "active" gives the filled star. "inactive" and "active-disable" both show the
    // outline and differ only in colour.
    const bool filled = name == QLatin1String("active");
    btnActive->setText(filled ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    // Gold only for the active category; an inactive one's outline is the table's quiet text.
    const QPalette palette = btnActive->palette();
    // The quiet outline colour is the disabled text colour, adjusted to read against the button's
    // Base colour. It is worked out first and then replaced for the other two states.
    QString color = Contrast::readable(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Text),
                                       {palette.color(QPalette::Base)})
                        .name();
    if (filled)
        color = QStringLiteral("#e6a700");
    else if (name == QLatin1String("active-disable"))
        color = QStringLiteral("#c8c8c8");
    btnActive->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; border: none; }").arg(color));
}

void SettingCategoryActiveCell::configure(bool active, bool enabled)
{
    btnActive->setEnabled(enabled);
    // A disabled cell leaves its checked state untouched and shows the grey outline whatever
    // active says.
    if (enabled) {
        btnActive->setChecked(active);
        setImage(active ? QStringLiteral("active") : QStringLiteral("inactive"));
    } else {
        setImage(QStringLiteral("active-disable"));
    }
}

void SettingCategoryActiveCell::clickActiveBtn()
{
    // The button is checkable, so its checked state has already flipped when clicked fires; the
    // star and the handler both get the new state.
    const bool on = btnActive->isChecked();
    setImage(on ? QStringLiteral("active") : QStringLiteral("inactive"));
    if (clickHandler)
        clickHandler(on);
}

SettingCategoryDisplayCell::SettingCategoryDisplayCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingCategoryDisplayCell"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    btnDisplay = new QCheckBox(this);
    layout->addWidget(btnDisplay, 0, Qt::AlignCenter);
    connect(btnDisplay, &QCheckBox::clicked, this, &SettingCategoryDisplayCell::changeDisplayAction);
}

void SettingCategoryDisplayCell::changeDisplayAction()
{
    if (clickHandler)
        clickHandler(!btnDisplay->isChecked());
}

SettingCategoryManageCell::SettingCategoryManageCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingCategoryManageCell"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    deleteBtn = new QPushButton(L("Settings.Category.Clear"), this);
    deleteBtn->setToolTip(L("Settings.Category.Clear.tip"));
    layout->addWidget(deleteBtn, 0, Qt::AlignCenter);
    // The delete click carries no state; the owner's handler decides what to remove.
    connect(deleteBtn, &QPushButton::clicked, this, [this] {
        if (deleteHandler)
            deleteHandler();
    });
}
