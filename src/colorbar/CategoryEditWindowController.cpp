/*
 * Creates a category or edits one: a name field, a grid of colour swatches, a light or dark text
 * choice and a save button. The swatches mirror a list of palette entries kept in the settings,
 * where an entry holding '#' is a user's hex colour and any other entry is the name of a colour
 * asset. reloadPalette rebuilds the grid from that list and appends an add cell, so grid row i is
 * list entry i for every row but the last. configure fills the form from a category and present
 * shows the window; adding or editing a user colour opens one shared colour panel whose live
 * changes are written straight into the list, and m_colorEdit holds what a cancel restores. Saving
 * adds or updates the category, and closing resets the form for the next use.
 */
#include "colorbar/CategoryEditWindowController.h"

#include "colorbar/MainWindowController.h"
#include "controls/ClickedCollectionView.h"
#include "core/NotificationNames.h"
#include "core/Alert.h"
#include "core/ColorExtensions.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/ColorAssets.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace {
const char *const kLogTag = "CategoryEditWindowController";
constexpr int kSwatchSize = 34;
constexpr int kSwatchSpacing = 8;
// Seven cells per row: the grid's fixed width below is 7 × (34 + 8) + 4 = 298 px.
constexpr int kColumns = 7;
// Holds the cell's palette entry string, the same text as the stored list at that row.
const int kEntryRole = Qt::UserRole + 1;
// Marks the trailing add cell, which has no entry.
const int kIsAddRole = Qt::UserRole + 2;

// One swatch: the colour with rounded corners; a border while selected, amber for the user's
// colours and blue for the built-in ones. The last cell is the add button.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each cell is the swatch plus its spacing, 42 × 42 px; paint takes half the spacing (4 px)
    // off each side, leaving the 34 px swatch.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(kSwatchSize + kSwatchSpacing, kSwatchSize + kSwatchSpacing);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Every exit below restores the painter, including the add cell's early return.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box =
            QRectF(option.rect)
                .adjusted(kSwatchSpacing / 2.0, kSwatchSpacing / 2.0, -kSwatchSpacing / 2.0, -kSwatchSpacing / 2.0);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        // The add cell: a dashed outline with a plus sign whose arms reach 7 px from the centre.
        if (index.data(kIsAddRole).toBool()) {
            painter->setPen(QPen(option.palette.color(QPalette::Mid), 1, Qt::DashLine));
            painter->drawPath(path);
            painter->setPen(QPen(option.palette.color(QPalette::Text), 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = box.center();
            painter->drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 7, c.y()));
            painter->drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 7));
            painter->restore();
            return;
        }
        const QString entry = index.data(kEntryRole).toString();
        // The entry is resolved as a hex code or an asset name by colorOfEntry.
        if (const auto color = CategoryEditWindowController::colorOfEntry(entry)) {
            painter->fillPath(path, *color);
            painter->setPen(QPen(QColor(0, 0, 0, 40), 1));
            painter->drawPath(path);
        } else {
            // An entry that names no colour: a crossed-out blank swatch.
            painter->fillPath(path, option.palette.color(QPalette::Base));
            painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
            painter->drawPath(path);
            painter->drawLine(box.topLeft() + QPointF(6, 6), box.bottomRight() - QPointF(6, 6));
        }
        // The ring sits 1 px outside the swatch with a corner radius one larger (5 against 4), so
        // it follows the rounded corners.
        if (option.state & QStyle::State_Selected) {
            // A '#' in the entry picks the user-colour border; a named entry gets the other.
            const bool custom = entry.contains(QLatin1Char('#'));
            const QColor border =
                custom ? QColor::fromRgbF(1.0f, 0.755f, 0.138f) : QColor::fromRgbF(0.017f, 0.198f, 1.0f);
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(-1, -1, 1, 1), 5, 5);
            painter->setPen(QPen(border, 2));
            painter->drawPath(ring);
        }
        painter->restore();
    }
};

// The hex text of a named asset, falling back to an invalid QColor when the asset is missing;
// colours are compared as these strings throughout.
QString colorName(const QString &asset) { return hexString(ColorAssets::namedOr(asset, QColor())); }

// A swatch for a screen reader: the palette's name of the colour, or the user's colour by its code.
QString swatchName(const QString &entry)
{
    // The localised text takes the hex code as its argument.
    return entry.contains(QLatin1Char('#')) ? L("ColorBar.Edit.userColor").arg(entry) : entry;
}
} // namespace

// Written to the settings whenever no palette is stored. Each name must match an asset exactly,
// because colorOfEntry looks it up by name, and an entry that resolves to nothing is drawn crossed
// out.
const QStringList &CategoryEditWindowController::seedColors()
{
    static const QStringList seed{
        QStringLiteral("Pomegranate"),   QStringLiteral("Alizarin"),  QStringLiteral("Pumpkin"),
        QStringLiteral("Carrot"),        QStringLiteral("Orange"),    QStringLiteral("Sun Flower"),
        QStringLiteral("Wisteria"),      QStringLiteral("Amethyst"),  QStringLiteral("Nephritis"),
        QStringLiteral("Emerald"),       QStringLiteral("Green Sea"), QStringLiteral("Belize Hole"),
        QStringLiteral("Perter River"),  QStringLiteral("Turquoise"), QStringLiteral("WetAsphalt"),
        QStringLiteral("Midnight Blue"), QStringLiteral("Asbestos"),  QStringLiteral("Concrete"),
        QStringLiteral("Sliver"),        QStringLiteral("Clouds")};
    return seed;
}

// Nullopt means the settings hold no usable list.
std::optional<QStringList> CategoryEditWindowController::categoryColors()
{
    return TaviSettings::shared().categoryColors();
}

void CategoryEditWindowController::setCategoryColors(const QStringList &colors)
{
    TaviSettings::shared().setCategoryColors(colors);
}

// Either branch may yield nullopt, for a bad hex code or an unknown asset name.
std::optional<QColor> CategoryEditWindowController::colorOfEntry(const QString &entry)
{
    if (entry.contains(QLatin1Char('#')))
        return colorWithHexString(entry);
    return ColorAssets::named(entry);
}

// The window stays above others, and its whole form is built before the constructor returns.
CategoryEditWindowController::CategoryEditWindowController(PBCategoryManager &categories, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_categoryManager(categories)
{
    windowDidLoad();
}

CategoryEditWindowController::~CategoryEditWindowController() = default;

void CategoryEditWindowController::windowDidLoad()
{
    LOG_DEBUG(kLogTag, QStringLiteral("--> Load Category Edit Window"));
    setObjectName(QStringLiteral("CategoryEditWindowController"));
    setWindowTitle(L("ColorBar.Edit.windowTitle.new"));

    auto *nameLabel = new QLabel(L("ColorBar.Edit.name"), this);
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("categoryNameTextfiled"));
    m_nameField->setPlaceholderText(L("ColorBar.Edit.namePlaceholder"));
    nameLabel->setBuddy(m_nameField);

    auto *colorLabel = new QLabel(L("ColorBar.Edit.color"), this);
    m_colors = new ClickedCollectionView(this);
    m_colors->setObjectName(QStringLiteral("colorsCollectionView"));
    // Icon mode with left-to-right wrapping and static items lays the cells out as a grid that the
    // fixed width wraps.
    m_colors->setViewMode(QListView::IconMode);
    m_colors->setFlow(QListView::LeftToRight);
    m_colors->setWrapping(true);
    m_colors->setResizeMode(QListView::Adjust);
    m_colors->setMovement(QListView::Static);
    m_colors->setUniformItemSizes(true);
    m_colors->setSelectionMode(QAbstractItemView::SingleSelection);
    m_colors->setItemDelegate(new SwatchDelegate(m_colors));
    m_colors->setFrameShape(QFrame::NoFrame);
    m_colors->setFixedWidth(kColumns * (kSwatchSize + kSwatchSpacing) + 4);
    // Room for three rows: 3 × 42 + 4 = 130 px.
    m_colors->setMinimumHeight(3 * (kSwatchSize + kSwatchSpacing) + 4);
    m_model = new QStandardItemModel(this);
    m_colors->setModel(m_model);
    // A plain click only opens a colour when it lands on the add cell; clicking a swatch simply
    // selects it.
    connect(m_colors, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.data(kIsAddRole).toBool())
            addColor();
    });
    // By keys: Return or Space on the last cell adds a colour, as a click does.
    m_colors->installEventFilter(this);
    colorLabel->setBuddy(m_colors);
    m_colors->setAccessibleName(L("ColorBar.Edit.color"));

    auto *textLabel = new QLabel(L("ColorBar.Edit.textColor"), this);
    m_lightBtn = new QPushButton(L("ColorBar.Edit.light"), this);
    m_lightBtn->setObjectName(QStringLiteral("lightBtn"));
    m_darkBtn = new QPushButton(L("ColorBar.Edit.dark"), this);
    m_darkBtn->setObjectName(QStringLiteral("darkBtn"));
    // Checkable, so the :checked border in the style sheets marks the current choice.
    for (QPushButton *button : {m_lightBtn, m_darkBtn})
        button->setCheckable(true);
    // Each button is drawn in the colours it picks: light shows the asset text colour on the dark
    // background, and dark swaps the two.
    m_lightBtn->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid #95A5A6; border-radius: 4px; "
                       "padding: 5px 14px; }"
                       "QPushButton:checked { border: 2px solid #0432FF; }")
            .arg(colorName(QStringLiteral("Clouds")), colorName(QStringLiteral("Midnight Blue"))));
    m_darkBtn->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid #95A5A6; "
                                            "border-radius: 4px; padding: 5px 14px; }"
                                            "QPushButton:checked { border: 2px solid #0432FF; }")
                                 .arg(colorName(QStringLiteral("Midnight Blue")), colorName(QStringLiteral("Clouds"))));
    connect(m_lightBtn, &QPushButton::clicked, this, [this] { lightBtnAction(); });
    connect(m_darkBtn, &QPushButton::clicked, this, [this] { darkBtnAction(); });
    // A new category starts with light text; configure may switch this.
    m_lightBtn->setChecked(true);

    m_saveBtn = new QPushButton(L("ColorBar.Edit.save"), this);
    m_saveBtn->setObjectName(QStringLiteral("saveBtn"));
    // Drawn as the default button; keyPressEvent routes Return to it.
    m_saveBtn->setDefault(true);
    connect(m_saveBtn, &QPushButton::clicked, this, [this] { saveCategory(); });

    auto *textRow = new QHBoxLayout;
    textRow->addWidget(textLabel);
    textRow->addSpacing(8);
    textRow->addWidget(m_lightBtn);
    textRow->addWidget(m_darkBtn);
    textRow->addStretch();
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(m_saveBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(nameLabel);
    layout->addWidget(m_nameField);
    layout->addSpacing(6);
    layout->addWidget(colorLabel);
    layout->addWidget(m_colors, 1);
    layout->addSpacing(4);
    layout->addLayout(textRow);
    layout->addSpacing(8);
    layout->addLayout(saveRow);

    // Seeds the stored palette on first use before the grid is filled.
    if (!categoryColors())
        setCategoryColors(seedColors());
    reloadPalette();

    // The menu's actions act on the cell the view records as clicked, read through clickedIndex,
    // not on the selection.
    m_menu = new QMenu(this);
    QAction *remove = m_menu->addAction(L("Category.Color.Delete"));
    connect(remove, &QAction::triggered, this, [this] { didSelectDelete(); });
    QAction *edit = m_menu->addAction(L("Category.Color.Edit"));
    connect(edit, &QAction::triggered, this, [this] { didSelectEdit(); });
    m_colors->setMenu(m_menu);
    LOG_DEBUG(kLogTag, QStringLiteral("<-- Did Load Category Edit Window"));
}

void CategoryEditWindowController::reloadPalette()
{
    // A stored value that is not a list of strings is treated as absent: the seed comes back.
    std::optional<QStringList> colors = categoryColors();
    if (!colors) {
        colors = seedColors();
        setCategoryColors(*colors);
    }
    // Clearing the model drops the selection, so callers reselect a swatch afterwards where they
    // need one.
    m_model->clear();
    for (const QString &entry : *colors) {
        auto *item = new QStandardItem;
        item->setData(entry, kEntryRole);
        item->setToolTip(entry);
        item->setData(swatchName(entry), Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    // Always last and unselectable, so a selection never lands on it; its row is rowCount() - 1.
    auto *add = new QStandardItem;
    add->setData(true, kIsAddRole);
    add->setToolTip(L("ColorBar.Edit.addColor"));
    add->setData(L("ColorBar.Edit.addColor"), Qt::AccessibleTextRole);
    add->setEditable(false);
    add->setSelectable(false);
    m_model->appendRow(add);
}

// Counts the add cell too, so it is one more than the number of colours.
int CategoryEditWindowController::numberOfItems() const { return m_model->rowCount(); }

// Sorted, so first() is the lowest selected row; in single selection there is at most one.
QList<int> CategoryEditWindowController::selectedSwatches() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_colors->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CategoryEditWindowController::selectSwatch(int index, bool exclusive)
{
    // The upper bound leaves out the add cell: with 5 colours rowCount is 6 and only rows 0–4 can
    // be selected. Out-of-range indices are ignored.
    if (index < 0 || index >= m_model->rowCount() - 1)
        return;
    const QModelIndex modelIndex = m_model->index(index, 0);
    m_colors->selectionModel()->select(modelIndex,
                                       exclusive ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    // The current index moves too, so keyboard navigation and the add-key check start from here;
    // scrolling brings a swatch at the end into view.
    m_colors->setCurrentIndex(modelIndex);
    m_colors->scrollTo(modelIndex);
}

void CategoryEditWindowController::configure(const PBCategory &category)
{
    m_category = category;
    setWindowTitle(L("ColorBar.Edit.windowTitle.edit").arg(category.name()));
    m_nameField->setText(category.name());
    // The foreground is matched as hex text against the two asset colours; one matching neither
    // leaves the buttons as they were.
    const QString foreground = hexString(category.foregroundColor());
    if (foreground == colorName(QStringLiteral("Midnight Blue"))) {
        m_lightBtn->setChecked(false);
        m_darkBtn->setChecked(true);
    } else if (foreground == colorName(QStringLiteral("Clouds"))) {
        m_lightBtn->setChecked(true);
        m_darkBtn->setChecked(false);
    }
    // Only custom categories can be renamed; saveCategory keeps the name of any other type.
    m_nameField->setEnabled(category.type() == PBDefaultCategory::custom);
    // The reload clears the previous selection before the search below.
    reloadPalette();
    const QString background = hexString(category.backgroundColor());
    const QStringList colors = categoryColors().value_or(QStringList());
    for (int i = 0; i < colors.size(); ++i) {
        const QString &entry = colors.at(i);
        // User entries are compared by their hex text; named entries only count when the asset
        // exists, compared through its hex. The first match is selected; with no match nothing is,
        // and saving then asks for a colour.
        const bool matches = entry.contains(QLatin1Char('#'))
                                 ? entry == background
                                 : (ColorAssets::named(entry) && colorName(entry) == background);
        if (matches) {
            selectSwatch(i);
            break;
        }
    }
}

// Without a category the form stays as resetForNextUse left it, for a new one.
void CategoryEditWindowController::present(const std::optional<PBCategory> &category)
{
    if (category)
        configure(*category);
    adjustSize();
    // Opens on the screen under the pointer, or on the primary screen when no screen is there.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Centred only when hidden, so presenting an open window again does not move it; adjustSize
    // runs first, so rect() is the final size.
    if (screen && !isVisible())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    // Focus goes to the name only when it can be edited.
    if (m_nameField->isEnabled())
        m_nameField->setFocus();
}

void CategoryEditWindowController::lightBtnAction()
{
    // Re-checking keeps one button on: a click on an already checked button would otherwise
    // uncheck it.
    m_lightBtn->setChecked(true);
    m_darkBtn->setChecked(false);
}

void CategoryEditWindowController::darkBtnAction()
{
    m_darkBtn->setChecked(true);
    m_lightBtn->setChecked(false);
}

// Created on first use and reused, so its connections are made only once.
QColorDialog *CategoryEditWindowController::colorPanel()
{
    if (!m_colorPanel) {
        // A child of this window, so the window system keeps it above this always-on-top window.
        m_colorPanel = new QColorDialog(this);
        m_colorPanel->setOptions(QColorDialog::DontUseNativeDialog);
        m_colorPanel->setWindowTitle(L("ColorBar.Edit.colorPanel"));
        connect(m_colorPanel, &QColorDialog::currentColorChanged, this,
                [this](const QColor &color) { colorPanelDidChange(color); });
        // Accepting keeps the colour already written to the list and drops the undo record.
        connect(m_colorPanel, &QDialog::accepted, this, [this] { m_colorEdit.reset(); });
        connect(m_colorPanel, &QDialog::rejected, this, [this] { cancelColorEdit(); });
    }
    return m_colorPanel;
}

void CategoryEditWindowController::showColorPanel(int index, const QColor &color,
                                                  const std::optional<QString> &entryBefore)
{
    QColorDialog *panel = colorPanel();
    {
        // Blocked so that setting the starting colour does not reach colorPanelDidChange and
        // rewrite the entry.
        const QSignalBlocker blocker(panel);
        panel->setCurrentColor(color);
    }
    // Without entryBefore the colour was just added, and a cancel removes it.
    m_colorEdit = ColorEdit{index, entryBefore};
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void CategoryEditWindowController::cancelColorEdit()
{
    // The record is cleared first, so a second cancel finds nothing to undo.
    const std::optional<ColorEdit> edit = std::exchange(m_colorEdit, std::nullopt);
    QStringList colors = categoryColors().value_or(QStringList());
    // The index is checked against the list as it is now, which may have shrunk since the edit
    // began.
    if (!edit || edit->index < 0 || edit->index >= colors.size())
        return;
    // An added colour goes again; an edited one gets back the colour it had.
    if (edit->entryBefore)
        colors[edit->index] = *edit->entryBefore;
    else
        colors.removeAt(edit->index);
    setCategoryColors(colors);
    reloadPalette();
    // A removed colour leaves nothing to reselect.
    if (edit->entryBefore)
        selectSwatch(edit->index);
}

void CategoryEditWindowController::addColor()
{
    Analytics::trackEvent(QStringLiteral("Category_Action"),
                          {{QStringLiteral("action"), QStringLiteral("AddNewCategoryColor")}});
    QStringList colors = categoryColors().value_or(seedColors());
    // The new entry holds '#', so colorPanelDidChange will accept the panel's changes to it.
    colors.append(QStringLiteral("#FFFFFF"));
    setCategoryColors(colors);
    reloadPalette();
    // The new entry is last: with 20 colours the list grows to 21 and index 20 is selected and
    // edited.
    selectSwatch(int(colors.size()) - 1);
    showColorPanel(int(colors.size()) - 1, Qt::white, std::nullopt);
}

void CategoryEditWindowController::colorPanelDidChange(const QColor &color)
{
    // Live changes go to whichever swatch is selected now, not to the index in m_colorEdit.
    const QList<int> selected = selectedSwatches();
    if (selected.isEmpty())
        return;
    const int index = selected.first();
    QStringList colors = categoryColors().value_or(QStringList());
    // Named entries are never rewritten; only user colours follow the panel.
    if (index >= colors.size() || !colors.at(index).contains(QLatin1Char('#')))
        return;
    colors[index] = hexString(color);
    setCategoryColors(colors);
    // The item is updated in place rather than reloading the grid, which would drop the selection.
    if (QStandardItem *item = m_model->item(index)) {
        item->setData(colors.at(index), kEntryRole);
        item->setToolTip(colors.at(index));
        item->setData(swatchName(colors.at(index)), Qt::AccessibleTextRole);
    }
    selectSwatch(index);
}

void CategoryEditWindowController::didSelectEdit()
{
    const std::optional<int> clicked = m_colors->clickedIndex();
    const QStringList colors = categoryColors().value_or(QStringList());
    if (!clicked || *clicked < 0 || *clicked >= colors.size())
        return;
    // Editing goes on only when the entry parses as a hex colour.
    const std::optional<QColor> color = colorWithHexString(colors.at(*clicked));
    if (!color)
        return;
    selectSwatch(*clicked);
    showColorPanel(*clicked, *color, colors.at(*clicked));
}

void CategoryEditWindowController::didSelectDelete()
{
    const std::optional<int> clicked = m_colors->clickedIndex();
    QStringList colors = categoryColors().value_or(QStringList());
    if (!clicked || *clicked < 0 || *clicked >= colors.size())
        return;
    // The list entry and its model row are removed together, so rows stay aligned without a
    // rebuild.
    colors.removeAt(*clicked);
    setCategoryColors(colors);
    m_model->removeRow(*clicked);
}

// Nullopt when nothing is selected or the selected entry names no colour.
std::optional<QColor> CategoryEditWindowController::selectedColor() const
{
    const QList<int> selected = selectedSwatches();
    const QStringList colors = categoryColors().value_or(QStringList());
    if (selected.isEmpty() || selected.first() >= colors.size())
        return std::nullopt;
    return colorOfEntry(colors.at(selected.first()));
}

bool CategoryEditWindowController::showMissingAlert(const char *messageKey)
{
    showAlert(L("Category.Alert.MissingDetails.title"), L(messageKey), L("Category.Alert.confirm"), std::nullopt,
              nullptr, AlertStyle::warning);
    // Always false; the callers here ignore it.
    return false;
}

void CategoryEditWindowController::saveCategory()
{
    const QString name = m_nameField->text();
    // A category without a name would show as a blank row: refused in both modes.
    if (name.trimmed().isEmpty() && (!m_category || m_category->type() == PBDefaultCategory::custom)) {
        showMissingAlert("Category.Alert.Name.message");
        return;
    }
    const std::optional<QColor> background = selectedColor();
    if (!background) {
        showMissingAlert("Category.Alert.Color.message");
        return;
    }
    // The text colour comes from the assets, with a fixed colour in its place when the asset is
    // missing.
    const QColor text =
        ColorAssets::namedOr(m_lightBtn->isChecked() ? QStringLiteral("Clouds") : QStringLiteral("Midnight Blue"),
                             m_lightBtn->isChecked() ? QColor(0xECF0F1) : QColor(0x2C3E50));
    if (!m_category) {
        // A new category has no id yet and is always custom.
        const PBCategory created(std::nullopt, name, *background, text, PBDefaultCategory::custom, false, false);
        m_categoryManager.add(created);
        // The optional callback hears true for a created category and false for an edited one.
        if (changedBlick)
            changedBlick(true, created);
        // The bar is laid out again, so the new row appears.
        MainWindowController::relayoutColorBar();
        Analytics::trackEvent(
            QStringLiteral("Category_Action"),
            {{QStringLiteral("action"), QStringLiteral("AddNewCategory")},
             {QStringLiteral("totalCustomCount"), QString::number(m_categoryManager.customCategories().size())}});
    } else {
        PBCategory edited = *m_category;
        if (edited.type() == PBDefaultCategory::custom)
            edited.setName(name);
        edited.setForegroundColor(text);
        edited.setBackgroundColor(*background);
        m_categoryManager.update(edited);
        if (changedBlick)
            changedBlick(false, edited);
        // Other views learn of the edit through this notification.
        NotificationCenter::defaultCenter().post(NotificationName::categorySettingsUpdated, edited);
        Analytics::trackEvent(QStringLiteral("Category_Action"),
                              {{QStringLiteral("action"), QStringLiteral("EditCategory")}});
    }
    // Closing runs closeEvent, which resets the form.
    close();
}

void CategoryEditWindowController::keyPressEvent(QKeyEvent *event)
{
    // The colour panel is a window of its own: its Escape closes only the panel.
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    // Return where the focused control has no use for it (the name field, a colour swatch) saves,
    // as the button drawn as the default says (on the cell that adds a colour, the grid's filter
    // adds one first).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_saveBtn->isEnabled()) {
        m_saveBtn->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns true when the key was used to add a colour; only Return, Enter or Space without
// modifiers, with the grid focused on the add cell.
bool CategoryEditWindowController::addColorForKey(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_colors->hasFocus()
        || !m_colors->currentIndex().data(kIsAddRole).toBool())
        return false;
    addColor();
    return true;
}

bool CategoryEditWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Space selects in the grid before the window would see it.
    if (watched == m_colors && event->type() == QEvent::KeyPress && addColorForKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CategoryEditWindowController::closeEvent(QCloseEvent *event)
{
    // Hiding the panel does not reject it, so no cancel runs.
    if (m_colorPanel)
        m_colorPanel->hide(); // what it changed so far is kept
    // The undo record is dropped, so later panel signals cannot revert a colour after the window
    // has closed.
    m_colorEdit.reset();
    resetForNextUse();
    QWidget::closeEvent(event);
}

void CategoryEditWindowController::resetForNextUse()
{
    m_nameField->clear();
    m_nameField->setEnabled(true);
    m_lightBtn->setChecked(true);
    m_darkBtn->setChecked(false);
    // The reload clears the swatch selection left by the last use.
    reloadPalette();
    // With no category kept, the next present without one creates a new category.
    m_category.reset();
    setWindowTitle(L("ColorBar.Edit.windowTitle.new"));
}
