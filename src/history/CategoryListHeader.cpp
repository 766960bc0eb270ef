/*
 * Builds and colors the header above a category's item list. The constructor creates the name
 * label, search field, action buttons, selection panel and close button, and stores each in the
 * controller's fields, through which the other methods reach them; it then lays them out and sets
 * the Tab order. showCategory repaints the background from the category, picks which buttons show
 * by category type and sets their checked states from the settings. It then calls applyTint, which
 * restyles every button and redraws the icons in the foreground color, and then showLock, which
 * draws the lock icon in the stored m_tint.
 */
#include "history/CategoryListHeader.h"

#include "controls/ElidedLabel.h"
#include "core/TaviSettings.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryListViewController.h"
#include "history/NamedImages.h"
#include "platform/ColorAssets.h"
#include "platform/Strings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every button is 26 by 26 with a 15-pixel glyph. A tool tip and accessible name are set only when
// a key is given.
QToolButton *makeButton(QWidget *parent, const char *objectName, const QString &glyph, const char *toolTipKey = nullptr)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(glyph);
    button->setAutoRaise(true);
    // Reached by Tab; a click leaves the keys with the search field and the rows.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(26, 26);
    QFont font = button->font();
    font.setPixelSize(15);
    button->setFont(font);
    if (toolTipKey) {
        button->setToolTip(L(toolTipKey));
        // Named in words: the glyph is no name for a screen reader.
        button->setAccessibleName(L(toolTipKey));
    }
    return button;
}

} // namespace

// An invalid foreground becomes white; a valid one is returned unchanged.
QColor CategoryListHeader::readable(const QColor &foreground)
{
    return foreground.isValid() ? foreground : QColor(Qt::white);
}

CategoryListHeader::CategoryListHeader(CategoryListViewController &list, TaviSettings &settings)
    : QWidget(&list),
      m_list(list),
      m_settings(settings)
{
    // Until showCategory runs, the background is this named color asset, or an invalid QColor when
    // the asset is absent.
    m_background = ColorAssets::namedOr(QStringLiteral("Pomegranate"), QColor());
    // Registers the header with the controller as its naviView.
    list.naviView = this;
    setObjectName(QStringLiteral("naviView"));
    setFixedHeight(76);
    // A long name ends with "…" where the buttons begin; its tool tip holds it whole.
    m_list.categoryNameLabel = new ElidedLabel(this);
    m_list.categoryNameLabel->setObjectName(QStringLiteral("categoryNameLabel"));
    // Plain text, so a category name is shown as written and never read as markup.
    m_list.categoryNameLabel->setTextFormat(Qt::PlainText);
    QFont nameFont = m_list.categoryNameLabel->font();
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    m_list.categoryNameLabel->setFont(nameFont);
    m_list.itemSearchTextfield = new QLineEdit(this);
    m_list.itemSearchTextfield->setObjectName(QStringLiteral("itemSearchTextfield"));
    m_list.itemSearchTextfield->setPlaceholderText(L("Category.List.Search.placeholder"));
    m_list.itemSearchTextfield->setAccessibleName(L("Category.List.Search.placeholder"));
    // The field's built-in clear button is enabled and then found by its object name, so its
    // action can be given a translated text.
    m_list.itemSearchTextfield->setClearButtonEnabled(true);
    // The field's clear button is read by its action's text.
    if (auto *clear = m_list.itemSearchTextfield->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(L("PBHUD.Clear.tooltip"));

    m_list.rightTopPanel = new QWidget(this);
    m_list.rightTopPanel->setObjectName(QStringLiteral("rightTopPanel"));
    m_list.noteAddBtn = makeButton(m_list.rightTopPanel, "noteAddBtn", QStringLiteral("+"), "ToolTip.List.NewNote");
    m_list.textStyleBtn =
        makeButton(m_list.rightTopPanel, "textStyleBtn", QStringLiteral("\u00B6"), "ToolTip.List.Style");
    m_list.sortTypeBtn = makeButton(m_list.rightTopPanel, "sortTypeBtn", QStringLiteral("\u2261"), "ToolTip.List.Sort");
    m_list.orderBtn = makeButton(m_list.rightTopPanel, "orderBtn", QStringLiteral("\u21C5"), "ToolTip.List.Order");
    m_list.activeBtn = makeButton(m_list.rightTopPanel, "activeBtn", QStringLiteral("\u2606"), "ToolTip.List.AutoTag");
    // The lock, selection-delete and close buttons have no glyph; their icons come from applyTint
    // and showLock.
    m_list.lockBtn = makeButton(m_list.rightTopPanel, "lockBtn", QString(), "ToolTip.List.Lock");
    // The trash button shows its text beside its icon, its width is freed from the fixed 26 pixels
    // so the text fits, and it takes the header's font instead of the 15-pixel one.
    m_list.trashBtn = makeButton(m_list.rightTopPanel, "trashBtn", L("Category.List.Clear"), "ToolTip.List.Delete");
    m_list.trashBtn->setAccessibleName(L("ToolTip.List.Delete"));
    m_list.trashBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_list.trashBtn->setMinimumWidth(0);
    m_list.trashBtn->setMaximumWidth(QWIDGETSIZE_MAX);
    m_list.trashBtn->setFont(font());
    m_list.floatingBtn = makeButton(m_list.rightTopPanel, "floatingBtn", QStringLiteral("\u21A5"), "ToolTip.List.Top");
    m_list.editBtn = makeButton(m_list.rightTopPanel, "editBtn", QStringLiteral("\u270E"), "ToolTip.List.Edit");
    m_list.settingsBtn =
        makeButton(m_list.rightTopPanel, "settingsBtn", QStringLiteral("\u2699"), "ToolTip.List.Settings");
    // These five buttons hold an on/off state; the others act on click.
    for (QToolButton *toggle :
         {m_list.textStyleBtn, m_list.orderBtn, m_list.activeBtn, m_list.lockBtn, m_list.floatingBtn})
        toggle->setCheckable(true);
    auto *buttons = new QHBoxLayout(m_list.rightTopPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (QToolButton *button :
         {m_list.noteAddBtn, m_list.textStyleBtn, m_list.sortTypeBtn, m_list.orderBtn, m_list.activeBtn, m_list.lockBtn,
          m_list.trashBtn, m_list.floatingBtn, m_list.editBtn, m_list.settingsBtn})
        buttons->addWidget(button);

    // The selection panel starts hidden, beside the button panel in the same row.
    m_list.selectionStackView = new QWidget(this);
    m_list.selectionStackView->setObjectName(QStringLiteral("selectionStackView"));
    m_list.selectedItemsLabel = new QLabel(m_list.selectionStackView);
    m_list.selectedItemsLabel->setObjectName(QStringLiteral("selectedItemsLabel"));
    m_list.selectionDeleteBtn =
        makeButton(m_list.selectionStackView, "selectionDeleteBtn", QString(), "Category.List.DeleteSelection");
    auto *selection = new QHBoxLayout(m_list.selectionStackView);
    selection->setContentsMargins(0, 0, 0, 0);
    selection->addWidget(m_list.selectedItemsLabel);
    selection->addWidget(m_list.selectionDeleteBtn);
    m_list.selectionStackView->hide();
    // The close button belongs to the header itself, outside the button panel, so it is not laid
    // out with the other buttons.
    m_list.closeBtn = makeButton(this, "closeBtn", QString(), "ToolTip.List.Close");
    m_list.closeBtn->setAccessibleName(L("ToolTip.List.Close"));

    auto *top = new QHBoxLayout;
    // Stretch 1 gives the name label all the width the buttons leave.
    top->addWidget(m_list.categoryNameLabel, 1);
    top->addWidget(m_list.rightTopPanel);
    top->addWidget(m_list.selectionStackView);
    top->addSpacing(4);
    top->addWidget(m_list.closeBtn);
    auto *headerLayout = new QVBoxLayout(this);
    headerLayout->setContentsMargins(12, 8, 8, 8);
    headerLayout->setSpacing(6);
    headerLayout->addLayout(top);
    headerLayout->addWidget(m_list.itemSearchTextfield);

    // Tab goes as the header is laid out: its buttons, the close button, the search field; the
    // rows follow.
    const QList<QWidget *> order{m_list.noteAddBtn,         m_list.textStyleBtn,       m_list.sortTypeBtn,
                                 m_list.orderBtn,           m_list.activeBtn,          m_list.lockBtn,
                                 m_list.trashBtn,           m_list.floatingBtn,        m_list.editBtn,
                                 m_list.settingsBtn,        m_list.selectionDeleteBtn, m_list.closeBtn,
                                 m_list.itemSearchTextfield};
    // Each widget is chained to the one before it: 13 widgets give 12 calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void CategoryListHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void CategoryListHeader::showCategory(const PBCategory &shown)
{
    m_background = shown.backgroundColor();
    update();
    // A category with no valid foreground color gets white labels and buttons.
    const QColor foreground = readable(shown.foregroundColor());
    const QString labelStyle = QStringLiteral("color: %1;").arg(foreground.name());
    m_list.categoryNameLabel->setStyleSheet(labelStyle);
    m_list.selectedItemsLabel->setStyleSheet(labelStyle);
    m_list.categoryNameLabel->setText(shown.name());
    // The table view is named after the category for screen readers.
    m_list.itemsTableView->setAccessibleName(shown.name());
    m_list.categoryNameLabel->setToolTip(shown.name());

    const PBDefaultCategory kind = shown.type();
    const bool text = kind == PBDefaultCategory::text;
    const bool note = kind == PBDefaultCategory::note;
    const bool custom = kind == PBDefaultCategory::custom;
    const bool all = kind == PBDefaultCategory::all;
    // For example, a note category shows add, sort and order and hides the style and star buttons.
    // The lock button hides for all, note and custom categories.
    m_list.noteAddBtn->setVisible(note);
    m_list.textStyleBtn->setVisible(text);
    m_list.sortTypeBtn->setVisible(text || note);
    m_list.orderBtn->setVisible(text || note);
    m_list.activeBtn->setVisible(custom);
    m_list.lockBtn->setVisible(!all && !note && !custom);

    // Only text and note categories set the order toggle, from their own setting; for others it
    // keeps its state while hidden.
    if (text)
        m_list.orderBtn->setChecked(m_settings.textOrderAscending());
    else if (note)
        m_list.orderBtn->setChecked(m_settings.noteOrderAscending());
    // The style toggle follows one global setting whatever the category is.
    const bool plain = m_settings.alwaysCopyPlainText();
    m_list.textStyleBtn->setChecked(!plain);
    m_list.textStyleBtn->setText(plain ? QStringLiteral("\u00B6") : QStringLiteral("A"));
    m_list.trashBtn->setEnabled(!shown.isLocked());
    // applyTint runs first so the lock icon is drawn in the new tint. Its own showLock call uses
    // the button's old state, which the next line replaces.
    applyTint(foreground);
    showLock(shown.isLocked());
}

void CategoryListHeader::applyTint(const QColor &color)
{
    // %2 is the same color at alpha 90, so disabled text is faint: white becomes #5affffff.
    const QString style =
        QStringLiteral("QToolButton { color: %1; border: none; } QToolButton:checked { background: "
                       "rgba(255,255,255,60); border-radius: 4px; }"
                       " QToolButton:disabled { color: %2; }"
                       // The button Tab reached shows it.
                       " QToolButton:focus { border: 2px solid %1; border-radius: 4px; }")
            .arg(color.name(), QColor(color.red(), color.green(), color.blue(), 90).name(QColor::HexArgb));
    for (QToolButton *button : {m_list.trashBtn, m_list.floatingBtn, m_list.editBtn, m_list.settingsBtn,
                                m_list.noteAddBtn, m_list.textStyleBtn, m_list.activeBtn, m_list.lockBtn,
                                m_list.orderBtn, m_list.sortTypeBtn, m_list.selectionDeleteBtn, m_list.closeBtn})
        button->setStyleSheet(style);
    // The icons are drawn again in the new color on each tint change.
    m_list.trashBtn->setIcon(symbolIcon(QStringLiteral("trash"), color));
    m_list.selectionDeleteBtn->setIcon(m_list.trashBtn->icon());
    m_list.closeBtn->setIcon(symbolIcon(QStringLiteral("close"), color));
    // Kept so showLock can draw the lock icon in the current tint.
    m_tint = color;
    showLock(m_list.lockBtn->isChecked());
}

void CategoryListHeader::showLock(bool locked)
{
    m_list.lockBtn->setChecked(locked);
    m_list.lockBtn->setIcon(symbolIcon(locked ? QStringLiteral("lock") : QStringLiteral("lock-open"), m_tint));
}
