/*
 * Shows one table row per category, with per-row controls to make a category active, show or hide
 * it, lock it and clear its items, plus buttons to add, delete and clear everything. reloadData
 * rebuilds every row from the category manager and records each row's category id in m_rowIds.
 * Cell click handlers capture that id, and the toggle methods update the manager, schedule a save
 * and post notifications. Those notifications, and others from elsewhere, come back through
 * queueReload, which rebuilds the table later on the main queue. Item counts are computed on
 * m_countQueue off the GUI thread and cached in m_counts; m_countsQueued and m_countsAgain merge a
 * burst of requests into one running job plus at most one follow-up.
 */
#include "preferences/CategorySettingViewController.h"

#include "capture/TaviPBManager.h"
#include "colorbar/MainWindowController.h"
#include "controls/SceneRegistry.h"
#include "controls/TableCellKeys.h"
#include "controls/TrashFilterNoteView.h"
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "history/TrashFilterView.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/Strings.h"
#include "preferences/SecondaryText.h"
#include "preferences/SettingCategoryCells.h"
#include "preferences/SettingCategoryLockCell.h"
#include "shell/AppDelegate.h"
#include "shell/ShellSeams.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns false for the all, note and custom kinds and true for every other kind; fillRow uses it
// to enable the lock control and setLocked uses it to reject a lock.
bool canBeLocked(PBDefaultCategory kind)
{
    return kind != PBDefaultCategory::all && kind != PBDefaultCategory::note && kind != PBDefaultCategory::custom;
}

// The clear-all confirmation's accessory: whether the notes go too.
std::unique_ptr<TrashFilterNoteView> makeNotesAccessory()
{
    // When the registry returns no view, a default-constructed one is used, so callers always get
    // a non-null accessory they own.
    std::unique_ptr<TrashFilterNoteView> view(SceneRegistry::shared().loadFromNib<TrashFilterNoteView>());
    return view ? std::move(view) : std::make_unique<TrashFilterNoteView>();
}

} // namespace

// Builds the table, the button row and the tips label, connects the signals and observers, then
// fills the table once so it has rows before the first show.
CategorySettingViewController::CategorySettingViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CategorySettingViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    // The table starts with no rows; reloadData sets the row count.
    listTableView = new QTableWidget(0, ColumnCount, this);
    listTableView->setObjectName(QStringLiteral("listTableView"));
    listTableView->verticalHeader()->hide();
    listTableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    listTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; a double-click or Return opens the category editor instead.
    listTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listTableView->setShowGrid(false);
    TableCellKeys::install(listTableView);
    listTableView->setAlternatingRowColors(true);
    // Index i of this array labels column i, so its order must follow the column constants.
    const char *headers[ColumnCount] = {
        "Settings.Category.Color", "Settings.Category.Name",    "Settings.Category.Items", "Settings.Category.Active",
        "Settings.Category.Type",  "Settings.Category.Display", "Settings.Category.Lock",  "Settings.Category.Manage"};
    QStringList titles;
    for (const char *key : headers)
        titles.append(L(key));
    listTableView->setHorizontalHeaderLabels(titles);
    QHeaderView *header = listTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The name column takes the leftover width, and every other column fits its content but never
    // narrower than 44 pixels.
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(44);

    lblTips = new QLabel(L("Settings.Category.Tips"), this);
    lblTips->setWordWrap(true);
    SecondaryText::apply(lblTips, SecondaryText::Kind::Help);

    auto *buttons = new QHBoxLayout;
    btnAddCategory = new QPushButton(QStringLiteral("+"), this);
    btnAddCategory->setObjectName(QStringLiteral("btnAddCategory"));
    btnAddCategory->setToolTip(L("Settings.Category.Add"));
    btnDeleteCategory = new QPushButton(QStringLiteral("\u2212"), this);
    btnDeleteCategory->setObjectName(QStringLiteral("btnDeleteCategory"));
    btnDeleteCategory->setToolTip(L("Settings.Category.Delete"));
    // The button stays disabled until tableViewSelectionDidChange finds a custom category
    // selected.
    btnDeleteCategory->setEnabled(false);
    for (QPushButton *button : {btnAddCategory, btnDeleteCategory}) {
        button->setFixedSize(28, 24);
        button->setAccessibleName(button->toolTip());
    }
    btnClearAll = new QPushButton(L("Settings.Category.ClearAll"), this);
    btnClearAll->setObjectName(QStringLiteral("btnClearAll"));
    buttons->setSpacing(0);
    buttons->addWidget(btnAddCategory);
    buttons->addWidget(btnDeleteCategory);
    buttons->addStretch(1);
    buttons->addWidget(btnClearAll);

    layout->addWidget(listTableView, 1);
    layout->addLayout(buttons);
    layout->addWidget(lblTips);

    connect(btnAddCategory, &QPushButton::clicked, this, &CategorySettingViewController::clickAddCategory);
    connect(btnDeleteCategory, &QPushButton::clicked, this, &CategorySettingViewController::clickDeleteCategory);
    connect(btnClearAll, &QPushButton::clicked, this, &CategorySettingViewController::clearAllAction);
    connect(listTableView, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { listItemDoubleClickAction(row); });
    // Return on a row opens it as a double-click does.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // As a widget shortcut it fires only while the table itself has focus; currentRow can be
        // -1 here, which listItemDoubleClickAction ignores.
        auto *open = new QShortcut(keys, listTableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, [this] { listItemDoubleClickAction(listTableView->currentRow()); });
    }
    connect(listTableView, &QTableWidget::itemSelectionChanged, this,
            &CategorySettingViewController::tableViewSelectionDidChange);

    // Each observer callback checks this guard, so a notification delivered after the widget is
    // gone does nothing.
    const QPointer<CategorySettingViewController> self(this);
    const auto reload = [self](const Notification &) {
        if (self)
            self->queueReload();
    };
    for (const NotificationTopic<> &topic :
         {NotificationName::categoryActiveStatusChanged, NotificationName::categoryHideChanged,
          NotificationName::categoryLockChanged, NotificationName::colorBarCategoryChanged,
          NotificationName::didRemovedCustomCategory, NotificationName::remoteDataChanged})
        m_observers.observe(topic, reload);
    m_observers.observe(NotificationName::categorySettingsUpdated, reload);
    // History changes leave the category list unchanged, so they only refresh the item counts and
    // do not rebuild the rows.
    const auto recount = [self](const Notification &) {
        if (self)
            self->queueItemCounts();
    };
    m_observers.observe(NotificationName::historyDidAddNewItem, recount);
    m_observers.observe(NotificationName::historyItemDidUpdate, recount);
    m_observers.observe(NotificationName::historyItemsDidClear, recount);
    m_observers.observe(NotificationName::historyItemDidDelete, recount);
    reloadData();
}

// Shuts down the count queue before the members go away; a result already posted to the main queue
// still checks its guard first.
CategorySettingViewController::~CategorySettingViewController() { m_countQueue.shutdown(); }

PBCategoryManager &CategorySettingViewController::categoryManager() const
{
    // Without a pb manager the shared category manager is still used, but counts, saves and
    // clearing are skipped elsewhere.
    if (TaviPBManager *manager = pbManager())
        return manager->categoryManager();
    return PBCategoryManager::shared();
}

TaviPBManager *CategorySettingViewController::pbManager() const
{
    AppDelegate *delegate = AppDelegate::shared();
    // A null result means no app delegate; callers treat it as "show a dash for counts, do not
    // save, do not clear".
    return delegate ? &delegate->pbManager : nullptr;
}

void CategorySettingViewController::scheduleSave()
{
    if (TaviPBManager *manager = pbManager())
        manager->saveScheduler().schedule();
}

void CategorySettingViewController::showEvent(QShowEvent *event)
{
    // Rebuilding on every show picks up changes made while the pane was hidden.
    reloadData();
    QWidget::showEvent(event);
}

void CategorySettingViewController::queueReload()
{
    // Cells are replaced on reload: never while one of them is handling its click.
    const QPointer<CategorySettingViewController> self(this);
    // Several notifications in one event each queue a separate full rebuild.
    MainQueue::async([self] {
        if (self)
            self->reloadData();
    });
}

void CategorySettingViewController::reloadData()
{
    // The selection is kept by category id rather than by row, so it follows a category that
    // moved; if that category is gone, the selection is cleared.
    const QString selectedId = selectedCategory ? selectedCategory->id() : QString();
    // The control the keys were on is made again: the focus goes back to it.
    const std::optional<std::pair<int, int>> focused = TableCellKeys::focusedCell(listTableView);
    const QString focusedId = focused ? m_rowIds.value(focused->first) : QString();
    const QList<PBCategory> categories = categoryManager().categories();
    const std::optional<PBCategory> active = categoryManager().activeCategory();
    // Blocks itemSelectionChanged while rows are rebuilt; the handler is called once after
    // unblocking, so selectedCategory matches the final selection.
    QSignalBlocker blocker(listTableView);
    listTableView->clearContents();
    // clearContents drops the old items and cell widgets while keeping the headers; the row count
    // then matches the new list.
    listTableView->setRowCount(int(categories.size()));
    m_rowIds.clear();
    int selectedRow = -1;
    for (int row = 0; row < categories.size(); ++row) {
        // m_rowIds.at(row) is the only mapping from a row back to its category, and every
        // row-based lookup in this class goes through it.
        m_rowIds.append(categories.at(row).id());
        fillRow(row, categories.at(row), active);
        if (categories.at(row).id() == selectedId)
            selectedRow = row;
    }
    if (selectedRow >= 0)
        listTableView->selectRow(selectedRow);
    else
        listTableView->clearSelection();
    // Runs after all rows are built because every cell control was just created again.
    TableCellKeys::chainCellControls(listTableView, {btnAddCategory, btnDeleteCategory, btnClearAll});
    // Focus returns only when the focused category still has a row; for example, if category X had
    // focus on row 3 and now sits on row 1, row 1 gets focus in the same column.
    if (const qsizetype row = m_rowIds.indexOf(focusedId); focused && row >= 0)
        TableCellKeys::focusCell(listTableView, int(row), focused->second);
    blocker.unblock();
    tableViewSelectionDidChange();
    // Counted here, a million items would hold the GUI thread on every category change.
    queueItemCounts();
}

// Creates a new widget or item for each column. Handlers capture the category id, not the row, so
// a click still reaches the right category after rows shift.
void CategorySettingViewController::fillRow(int row, const PBCategory &category,
                                            const std::optional<PBCategory> &active)
{
    const QString id = category.id();
    const PBDefaultCategory kind = category.type();
    auto *color = new SettingCategoryColorCell;
    color->setColor(category.backgroundColor());
    listTableView->setCellWidget(row, ColorColumn, color);

    auto *name = new QTableWidgetItem(category.name());
    listTableView->setItem(row, NameColumn, name);
    const auto count = m_counts.constFind(id);
    // Stays empty until the category has been counted; queueItemCounts fills it in later. Without
    // a pb manager a dash is shown instead.
    const QString known = count != m_counts.cend() ? QString::number(*count) : QString();
    auto *items = new QTableWidgetItem(pbManager() ? known : QStringLiteral("–"));
    items->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    listTableView->setItem(row, ItemsColumn, items);
    listTableView->setItem(row, TypeColumn,
                           new QTableWidgetItem(kind == PBDefaultCategory::custom
                                                    ? L("Settings.Category.Type.Custom")
                                                    : L("Settings.Category.Type.Default")));

    auto *activeCell = new SettingCategoryActiveCell;
    // The second argument is true only for custom categories; setActive stores an active category
    // only when its type is custom.
    activeCell->configure(active && active->id() == id, kind == PBDefaultCategory::custom);
    activeCell->clickHandler = [this, id](bool on) { setActive(id, on); };
    // The controls are named with their category; their cells, which a screen reader reads row by
    // row, say the same with the state.
    const auto describeCell = [this, row](int column, const QString &name, std::optional<bool> on) {
        auto *cell = new QTableWidgetItem;
        cell->setData(Qt::AccessibleTextRole,
                      on ? L(*on ? "Settings.Category.Cell.on" : "Settings.Category.Cell.off").arg(name) : name);
        listTableView->setItem(row, column, cell);
    };
    activeCell->btnActive->setAccessibleName(L("Settings.Category.Active.name").arg(category.name()));
    describeCell(ActiveColumn, activeCell->btnActive->accessibleName(), active && active->id() == id);
    listTableView->setCellWidget(row, ActiveColumn, activeCell);

    auto *display = new SettingCategoryDisplayCell;
    display->btnDisplay->setChecked(!category.isHidden());
    // The all category cannot be hidden; setHidden also rejects it.
    display->btnDisplay->setEnabled(kind != PBDefaultCategory::all);
    display->clickHandler = [this, id](bool hidden) { setHidden(id, hidden); };
    display->btnDisplay->setAccessibleName(L("Settings.Category.Display.name").arg(category.name()));
    describeCell(DisplayColumn, display->btnDisplay->accessibleName(), !category.isHidden());
    listTableView->setCellWidget(row, DisplayColumn, display);

    auto *lock = new SettingCategoryLockCell;
    lock->btnDisplay->setChecked(category.isLocked());
    lock->btnDisplay->setEnabled(canBeLocked(kind));
    lock->clickHandler = [this, id](bool locked) { setLocked(id, locked); };
    lock->btnDisplay->setAccessibleName(L("Settings.Category.Lock.name").arg(category.name()));
    describeCell(LockColumn, lock->btnDisplay->accessibleName(), category.isLocked());
    listTableView->setCellWidget(row, LockColumn, lock);

    auto *manage = new SettingCategoryManageCell;
    // This button clears the category's items; it does not delete the category.
    manage->deleteHandler = [this, id] { clearItems(id); };
    manage->deleteBtn->setAccessibleName(L("Settings.Category.Clear.name").arg(category.name()));
    describeCell(ManageColumn, manage->deleteBtn->accessibleName(), std::nullopt);
    listTableView->setCellWidget(row, ManageColumn, manage);
}

// For example, if five hundred deletions each post a notification, the first call starts a job,
// the remaining calls only set m_countsAgain, and exactly one more job runs after the first one
// finishes.
void CategorySettingViewController::queueItemCounts()
{
    // A clear announces each item it took: the rows are counted off the GUI thread, one count at
    // a time, and once more after it when the history changed meanwhile.
    if (m_countsQueued) {
        m_countsAgain = true;
        return;
    }
    TaviPBManager *manager = pbManager();
    // With no manager nothing is counted and the cells keep their dash.
    if (!manager)
        return;
    m_countsQueued = true;
    const QPointer<CategorySettingViewController> self(this);
    // The categories are read there too: reading them here would wait for any store read.
    m_countQueue.async([self, manager, categories = &categoryManager(), ids = m_rowIds] {
        QHash<QString, qsizetype> counts;
        for (const PBCategory &category : categories->categories()) {
            if (ids.contains(category.id()))
                counts.insert(category.id(), manager->itemCount(category));
        }
        // Results are applied on the main queue; if the widget is gone by then, they are dropped.
        MainQueue::async([self, counts] {
            if (!self)
                return;
            // The counts are merged into the cache, so rows rebuilt later show the last known
            // count at once.
            self->m_counts.insert(counts);
            // Rows are matched by the current m_rowIds because the table may have been rebuilt
            // during counting; rows whose id was not counted keep their text.
            for (int row = 0; row < self->m_rowIds.size(); ++row) {
                QTableWidgetItem *item = self->listTableView->item(row, ItemsColumn);
                const auto count = counts.constFind(self->m_rowIds.at(row));
                if (item && count != counts.cend())
                    item->setText(QString::number(*count));
            }
            self->m_countsQueued = false;
            // Reads and clears the flag in one step, so a request that arrived during counting
            // starts exactly one more run.
            if (std::exchange(self->m_countsAgain, false))
                self->queueItemCounts();
        });
    });
}

// --- Toggles

void CategorySettingViewController::setActive(const QString &categoryId, bool active)
{
    // The queued reload runs later, so the old active row's cell is switched off directly to
    // update the display now.
    PBCategoryManager &manager = categoryManager();
    // The previous star goes off before the new one is stored.
    if (const std::optional<PBCategory> previous = manager.activeCategory()) {
        const qsizetype row = m_rowIds.indexOf(previous->id());
        if (row >= 0)
            if (auto *cell =
                    qobject_cast<SettingCategoryActiveCell *>(listTableView->cellWidget(int(row), ActiveColumn)))
                cell->configure(false, true);
    }
    const std::optional<PBCategory> category = manager.categoryWithId(categoryId);
    // Turning a row off, clicking a non-custom category or passing an unknown id all clear the
    // active category instead.
    if (active && category && category->type() == PBDefaultCategory::custom) {
        manager.setActiveCategory(category);
        Analytics::trackEvent(QStringLiteral("Category_Action"),
                              {{QStringLiteral("action"), QStringLiteral("ActiveCustomCategory")}});
    } else {
        manager.setActiveCategory(std::nullopt);
        Analytics::trackEvent(QStringLiteral("Category_Action"),
                              {{QStringLiteral("action"), QStringLiteral("InactiveCustomCategory")}});
    }
}

void CategorySettingViewController::setHidden(const QString &categoryId, bool hidden)
{
    std::optional<PBCategory> category = categoryManager().categoryWithId(categoryId);
    // A rejected change queues a reload so the control goes back to the stored state.
    if (!category || category->type() == PBDefaultCategory::all) {
        queueReload();
        return;
    }
    category->setHidden(hidden);
    if (hidden)
        Analytics::trackEvent(QStringLiteral("Category_Hide"),
                              {{QStringLiteral("category"), rawValue(category->type())},
                               {QStringLiteral("source"), QStringLiteral("Settings")}});
    // The category was fetched as a value; the change takes effect only when it is passed back to
    // update.
    categoryManager().update(*category);
    scheduleSave();
    // The bar lays itself out again on this.
    NotificationCenter::defaultCenter().post(NotificationName::categoryHideChanged);
}

void CategorySettingViewController::setLocked(const QString &categoryId, bool locked)
{
    std::optional<PBCategory> category = categoryManager().categoryWithId(categoryId);
    if (!category || !canBeLocked(category->type())) {
        queueReload();
        return;
    }
    category->setLocked(locked);
    if (locked)
        Analytics::trackEvent(QStringLiteral("Category_Lock"),
                              {{QStringLiteral("category"), rawValue(category->type())},
                               {QStringLiteral("source"), QStringLiteral("Settings")}});
    categoryManager().update(*category);
    scheduleSave();
    // categorySettingsUpdated is observed in the constructor too, so this also rebuilds the table
    // later.
    NotificationCenter::defaultCenter().post(NotificationName::categorySettingsUpdated, *category);
}

// --- Clearing

void CategorySettingViewController::clearItems(const QString &categoryId)
{
    // Nothing happens without a pb manager, because the clearing runs through it.
    const std::optional<PBCategory> category = categoryManager().categoryWithId(categoryId);
    TaviPBManager *manager = pbManager();
    if (!category || !manager)
        return;
    // The accessory filter is given the category's type, and the user's choices in it become the
    // clear options.
    TrashFilterView filter;
    filter.setCategoryType(category->type());
    showDestructiveAlert(L("Category.Alert.Warning.title"), L("Category.Alert.CategoryItemsClear.message"),
                         L("Category.Alert.YES"), L("Category.Alert.NO"), &filter, [&](ModalResponse response) {
                             if (response != ModalResponse::alertFirstButtonReturn)
                                 return;
                             // The options are read only after the user confirms, so they reflect
                             // the final state of the accessory.
                             const TaviPBManager::ClearOptions options = filter.clearOptions();
                             const PBCategory target = *category;
                             // Clearing runs in the background; the history notifications it posts
                             // refresh the counts.
                             manager->clearItemsInBackground(target, options);
                         });
}

void CategorySettingViewController::clearAllAction()
{
    TaviPBManager *manager = pbManager();
    if (!manager)
        return;
    // The accessory lets the user choose whether notes are cleared as well.
    const std::unique_ptr<TrashFilterNoteView> notes = makeNotesAccessory();
    showDestructiveAlert(L("Category.Alert.Warning.title"), L("Category.Alert.CategoryItemsClearAll.message"),
                         L("Category.Alert.YES"), L("Category.Alert.NO"), notes.get(), [&](ModalResponse response) {
                             if (response == ModalResponse::alertFirstButtonReturn)
                                 manager->clearAllItemsInBackground(notes->includesNotes());
                         });
}

// --- Adding, editing, deleting

void CategorySettingViewController::clickAddCategory()
{
    // A null optional asks the editor for a new category; the analytics event is sent even when no
    // editor is installed.
    if (auto &show = ShellSeams::shared().showCategoryEditor)
        show(std::nullopt);
    Analytics::trackEvent(QStringLiteral("Settings_AddCategory"),
                          {{QStringLiteral("count"), QString::number(categoryManager().numberOfCategories())}});
}

void CategorySettingViewController::listItemDoubleClickAction(int row)
{
    // Rejects -1 from Return with no current row, as well as any row past the recorded ids.
    if (row < 0 || row >= m_rowIds.size())
        return;
    if (auto &show = ShellSeams::shared().showCategoryEditor)
        show(m_rowIds.at(row));
}

void CategorySettingViewController::clickDeleteCategory()
{
    // Only custom categories can be deleted.
    if (!selectedCategory || selectedCategory->type() != PBDefaultCategory::custom)
        return;
    const QString id = selectedCategory->id();
    showDestructiveAlert(L("Category.Alert.Warning.title"), L("Category.Alert.CategoryDelete.message"),
                         L("Category.Alert.Delete"), L("Category.Alert.NO"), nullptr,
                         [this, id](ModalResponse response) {
                             if (response != ModalResponse::alertFirstButtonReturn)
                                 return;
                             // The category is looked up again by id on confirmation; if it no
                             // longer exists, nothing happens.
                             const std::optional<PBCategory> category = categoryManager().categoryWithId(id);
                             if (!category)
                                 return;
                             categoryManager().deleteCategory(*category);
                             scheduleSave();
                             // Reset before reloading, so reloadData finds no id to select again
                             // and clears the selection.
                             selectedCategory.reset();
                             reloadData();
                             btnDeleteCategory->setEnabled(false);
                             MainWindowController::relayoutColorBar();
                         });
}

void CategorySettingViewController::tableViewSelectionDidChange()
{
    // Single selection means there is at most one selected row.
    const QModelIndexList rows = listTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        selectedCategory.reset();
        btnDeleteCategory->setEnabled(false);
        return;
    }
    const int row = rows.constFirst().row();
    // A row past the recorded ids leaves no category selected.
    selectedCategory = row < m_rowIds.size() ? categoryManager().categoryWithId(m_rowIds.at(row)) : std::nullopt;
    btnDeleteCategory->setEnabled(selectedCategory && selectedCategory->type() == PBDefaultCategory::custom);
}
