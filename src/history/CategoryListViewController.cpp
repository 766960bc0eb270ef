/*
 * Builds the history list widget: a header, a search field, a table of the category's items with a
 * centred spinner laid over it, a row menu and the toolbar actions. It then subscribes to the
 * history's notifications. Rows are read through the model with a query built from the category,
 * the search text and the sort settings. Each full read hides the table behind the spinner until
 * the first page is in. Selection changes drive either a debounced preview of a single row or the
 * bar that counts a multi-row selection. Deletes take rows out of the model at once and leave the
 * store's work to the model's queue, with a delayed reload afterwards. Every deferred callback
 * holds a QPointer to the widget, so it does nothing once the widget is gone.
 */
#include "history/CategoryListViewController.h"

#include "controls/SpinningProgressIndicatorLayer.h"
#include "core/Debounce.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "history/CategoryListHeader.h"
#include "history/CategoryListKeys.h"
#include "history/CategoryListModel.h"
#include "history/CategoryListPreview.h"
#include "history/CategoryListTableView.h"
#include "history/DragOut.h"
#include "history/FilePreviewViewController.h"
#include "history/ImagePreviewViewController.h"
#include "history/LinkContentViewController.h"
#include "history/NamedImages.h"
#include "history/PasteItemDelegate.h"
#include "history/PasteItemRow.h"
#include "history/PasteRoutine.h"
#include "history/PreviewPopover.h"
#include "history/RowIcons.h"
#include "history/TextContentViewController.h"
#include "platform/Analytics.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/ColorAssets.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/AppActivation.h"
#include "shell/AppDelegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CategoryListViewController::CategoryListViewController(TaviPBManager &manager, QWidget *parent)
    : QWidget(parent),
      manager(manager)
{
    setObjectName(QStringLiteral("CategoryListViewController"));
    setupUI();
    registerObservers();
    // Deferred calls check this guard, so a preview that fires after the widget is destroyed does
    // nothing.
    const QPointer<CategoryListViewController> self(this);
    // A debounced wrapper around previewRow, run on the main queue kPreviewDelay (200 ms) after it
    // is called, so a single selected row is previewed only once the selection has settled.
    m_debouncedPreview = debounce<int>(kPreviewDelay, mainQueueScheduler(), [self](int row) {
        if (self)
            self->previewRow(row);
    });
}

// Uninstalls the key monitor before the widget and its children go away.
CategoryListViewController::~CategoryListViewController() { removeKeyEventMonitor(); }

// --- Set-up

void CategoryListViewController::setupUI()
{
    LOG_DEBUG("setupUI()", QStringLiteral("--> CategoryListViewController setupUI"));
    // The header must be built first: naviView, itemSearchTextfield and the tool buttons are read
    // by the layout and connects below, but this file never assigns them.
    m_header = new CategoryListHeader(*this, TaviSettings::shared());

    model = new CategoryListModel(manager, this);
    itemsTableView = new CategoryListTableView(this);
    itemsTableView->setModel(model);
    RowIcons &icons = RowIcons::shared();
    m_delegate = new PasteItemDelegate(itemsTableView, icons);
    // The init-capture copies the model pointer, so the reader needs no pointer to the controller
    // itself.
    m_delegate->setStoredItemReader([model = model](const PBItem &listed, std::function<void(const PBItem &)> done) {
        model->readStoredItem(listed, std::move(done));
    });
    itemsTableView->setItemDelegate(m_delegate);
    itemsTableView->setLiteMode(TaviSettings::shared().enableLiteMode());
    // The preview and key handlers take references to the model, the table and the search field,
    // so they must be created after those exist.
    m_preview = std::make_unique<CategoryListPreview>(*this, manager, *model, *itemsTableView);
    m_keys = new CategoryListKeys(*this, *itemSearchTextfield, *itemsTableView);
    setTabOrder(itemSearchTextfield, itemsTableView);
    loadingProgress = new SpinningProgressIndicatorLayer(this);
    loadingProgress->setObjectName(QStringLiteral("loadingProgress"));
    loadingProgress->setFixedSize(32, 32);
    loadingProgress->hide();
    auto *spinnerBox = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(loadingProgress, 0, Qt::AlignCenter);

    auto *body = new QStackedLayout;
    // StackAll shows both layers at once: the spinner box sits over the table rather than
    // replacing it.
    body->setStackingMode(QStackedLayout::StackAll);
    body->addWidget(itemsTableView);
    body->addWidget(spinnerBox);
    // Clicks pass through the spinner's box to the table underneath it.
    spinnerBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(naviView);
    layout->addLayout(body, 1);

    rightClickMenu = new QMenu(this);
    rightClickMenu->setObjectName(QStringLiteral("rightClickMenu"));
    setupRowMenu();
    setupToolbarActions();
    // Starts from the tint readable against an invalid (default) QColor, until a category is
    // shown.
    m_header->applyTint(CategoryListHeader::readable(QColor()));

    connect(itemSearchTextfield, &QLineEdit::textChanged, this, &CategoryListViewController::searchTextChanged);
    connect(itemsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CategoryListViewController::tableViewSelectionDidChange);
    connect(itemsTableView, &CategoryListTableView::deleteClicked, this, &CategoryListViewController::deleteRow);
    connect(itemsTableView, &CategoryListTableView::rowDoubleClicked, this,
            &CategoryListViewController::categoryListItemDoubleClickAction);
    connect(itemsTableView, &CategoryListTableView::pressed, this, &CategoryListViewController::closePreview);
    connect(itemsTableView, &CategoryListTableView::dragRequested, this, &CategoryListViewController::startDrag);
    connect(itemsTableView, &CategoryListTableView::menuRequested, this, [this](int row, const QPoint &at) {
        // The menu pops up only if preparing it found an item under the pointer. `at` is captured
        // because `ready` may run later, after selected rows are read off the GUI thread.
        prepareRowMenu(row, [this, at] {
            if (m_menuTarget.clickedItem)
                rightClickMenu->popup(at);
        });
    });
    connect(selectionDeleteBtn, &QToolButton::clicked, this, &CategoryListViewController::deleteSelectedItems);
    connect(closeBtn, &QToolButton::clicked, this, [this] { window()->close(); });
    // Using the viewport as context drops the connection if the viewport is destroyed. A newly
    // ready icon only needs a repaint.
    connect(&icons, &RowIcons::iconReady, itemsTableView->viewport(), [this] { itemsTableView->viewport()->update(); });
    // The delegate's per-row cache is cleared when the model resets, and when rich titles change
    // (next connect), since cached rows would show stale content.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->forgetRows(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(CategoryListModel::RichTitleRole))
                    m_delegate->forgetRows();
            });
    LOG_DEBUG("setupUI()", QStringLiteral("<-- CategoryListViewController setupUI done"));
}

void CategoryListViewController::registerObservers()
{
    // New items and updated items both go through takeItems; only the areNew flag differs.
    m_observers.observe(NotificationName::historyDidAddNewItem,
                        [this](const NotificationPayload::ItemChanges &changes) { takeItems(changes, true); });
    m_observers.observe(NotificationName::historyItemDidUpdate,
                        [this](const NotificationPayload::ItemChanges &changes) { takeItems(changes, false); });
    m_observers.observe(NotificationName::categorySettingsUpdated, [this](const PBCategory &updated) {
        // Settings for other categories are ignored; only the category being shown is refreshed.
        if (category && category->id() == updated.id())
            updateUI(updated);
    });
    // An item tagged or untagged may join or leave the list: the rows are read again, so a row's
    // delete button never acts on another item.
    m_observers.observe(NotificationName::categoryTagStatusChanged, [this](const PBItem &) { fetchItems(); });
    // The active category is shown as a star, so only the star needs refreshing.
    m_observers.observe(NotificationName::categoryActiveStatusChanged, [this](const Notification &) { updateStar(); });
    m_observers.observe(NotificationName::historyItemsDidClear,
                        [this](const Notification &) { refetchFromNotification(); });
    m_observers.observe(NotificationName::historyItemDidDeleteFromHUD,
                        [this](const Notification &n) { handleDeleteFromHUD(n); });
    m_observers.observe(NotificationName::didRemovedCustomCategory,
                        [this](const Notification &) { refetchFromNotification(); });
    m_observers.observe(NotificationName::categoryListLiteModeChanged,
                        [this](const Notification &) { layoutModeChanged(); });
    m_observers.observe(NotificationName::remoteDataChanged, [this](const Notification &) { reloadItems(); });
    m_observers.observe(CloudKeyValueStore::kDidChangeExternally,
                        [this](const CloudKeyValueStore::ExternalChange &change) {
                            const QStringList &keys = change.changedKeys;
                            // Only a change whose first changed key is activeCategoryID matters
                            // here. The star update is posted to the main queue behind a QPointer
                            // guard.
                            if (!keys.isEmpty() && keys.first() == QLatin1String("activeCategoryID"))
                                MainQueue::async([self = QPointer<CategoryListViewController>(this)] {
                                    if (self)
                                        self->updateStar();
                                });
                        });
    // The preview is closed when the application stops being active.
    m_observers.observe(AppActivation::kWillResignActive, [this](const Notification &) { closePreview(); });
}

// --- The category

void CategoryListViewController::updateUI(const PBCategory &shown)
{
    // The category is set first because updateStar and fetchItems both read it.
    category = shown;
    m_header->showCategory(shown);
    updateStar();

    itemsTableView->clearSelection();
    showLoadingState();
    // The spinner shown above is hidden only once the first page arrives.
    fetchItems([this] { endLoadingState(); });
}

void CategoryListViewController::updateStar()
{
    const auto active = manager.categoryManager().activeCategory();
    // The star is filled only when there is both an active category and a shown one with the same
    // id. Otherwise it is hollow.
    const bool isActive = active && category && active->id() == category->id();
    activeBtn->setChecked(isActive);
    activeBtn->setText(isActive ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
}

// --- Fetching

TaviPBManager::ListQuery CategoryListViewController::listQuery() const
{
    TaviPBManager::ListQuery query;
    query.category = category;
    // An empty search adds no filter at all, rather than a filter matching everything.
    if (!seachKeywords.isEmpty())
        query.search = PBSearchFilter{{seachKeywords}};
    TaviSettings &settings = TaviSettings::shared();
    // With no category, or a kind other than text and note, no order is set and the query keeps
    // its default order.
    const PBDefaultCategory kind = category ? category->type() : PBDefaultCategory::unknown;
    if (kind == PBDefaultCategory::text) {
        // The text sort setting is mapped to a RecordSorter through its raw value to find the sort
        // key.
        query.order = {sortKey(static_cast<RecordSorter>(rawValue(settings.textSortType()))),
                       settings.textOrderAscending()};
    } else if (kind == PBDefaultCategory::note) {
        const NoteSorter sorter = settings.noteSortType();
        // Note sorters map to column names: createAt reads "createdAt", title reads "text", and
        // every other sorter reads "modifiedAt".
        query.order.key = sorter == NoteSorter::createAt ? QStringLiteral("createdAt")
                          : sorter == NoteSorter::title  ? QStringLiteral("text")
                                                         : QStringLiteral("modifiedAt");
        query.order.ascending = settings.noteOrderAscending();
    }
    return query;
}

void CategoryListViewController::fetchItems(std::function<void()> completion)
{
    // Without a category nothing is read and `completion` is not called.
    if (!category)
        return;
    // The search travels with the request: the history manager's shared filter is never set.
    const QPointer<CategoryListViewController> self(this);
    // The empty-list text is built now from the search in force, so it matches this request even
    // if the search changes before the reply.
    const QString empty = emptyListText(seachKeywords);
    // Rich titles are shown unless the settings always copy plain text.
    model->setRichTitles(!TaviSettings::shared().alwaysCopyPlainText());
    model->fetch(listQuery(), [self, empty, completion = std::move(completion)] {
        // The table is touched only if the widget still exists.
        if (self)
            self->itemsTableView->setEmptyText(empty);
        if (completion)
            completion();
    });
}

QString CategoryListViewController::emptyListText(const QString &search)
{
    // For example, an empty search gives the empty-category text; "foo" gives the no-match text
    // filled with shownSearch("foo").
    if (search.isEmpty())
        return L("Category.List.Empty");
    return L("Category.List.NoMatch").arg(shownSearch(search));
}

void CategoryListViewController::reloadItems()
{
    showLoadingState();
    fetchItems([this] { endLoadingState(); });
}

void CategoryListViewController::takeItems(const NotificationPayload::ItemChanges &changes, bool areNew)
{
    // The rows the user selected stay selected, wherever the new ones push them.
    if (!model->placeItems(changes.everyItem(), areNew))
        refetchFromNotification();
}

void CategoryListViewController::refetchFromNotification()
{
    itemsTableView->clearSelection();
    reloadItems();
}

void CategoryListViewController::showLoadingState()
{
    // isLoading also reports true while this flag is set.
    m_loading = true;
    itemsTableView->hide();
    loadingProgress->show();
    loadingProgress->startProgressAnimation();
}

void CategoryListViewController::endLoadingState()
{
    m_loading = false;
    loadingProgress->stopProgressAnimation();
    loadingProgress->hide();
    itemsTableView->show();
    // Once the rows are visible again, quick selection is asked to refresh, if it is enabled.
    refreshQuickSelection();
}

void CategoryListViewController::refreshQuickSelection()
{
    if (!TaviSettings::shared().enableQuickSelection())
        return;
    // Nothing happens when there is no shared app delegate.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->requestQuickSelectionRefresh();
}

// Also true while the model is still fetching after the loading state has ended.
bool CategoryListViewController::isLoading() const { return m_loading || model->isFetching(); }

int CategoryListViewController::numberOfRows() const { return model->rowCount(); }

PBItem CategoryListViewController::itemAt(int row) { return model->item(row); }

void CategoryListViewController::layoutModeChanged()
{
    itemsTableView->setLiteMode(TaviSettings::shared().enableLiteMode());
    // The cached rows are dropped before the relayout, so row sizes are measured again in the new
    // mode.
    m_delegate->forgetRows();
    itemsTableView->doItemsLayout();
    itemsTableView->viewport()->update();
}

void CategoryListViewController::clearSearch()
{
    // The keywords are cleared before the field, so the textChanged that clear() emits finds them
    // equal and does not reload.
    seachKeywords.clear();
    itemSearchTextfield->clear();
}

void CategoryListViewController::searchTextChanged()
{
    // Text set to the same keywords (as by clearSearch) causes no reload.
    if (itemSearchTextfield->text() == seachKeywords)
        return;
    // A new search returns the toolbar in place of the selection bar before the rows are read
    // again.
    rightTopPanel->show();
    selectionStackView->hide();
    seachKeywords = itemSearchTextfield->text();
    reloadItems();
}

// --- Selection and previews

void CategoryListViewController::tableViewSelectionDidChange()
{
    // Any pending preview work is cancelled first, whatever the new selection.
    m_preview->cancel();
    const QList<int> rows = itemsTableView->selectedRows();
    // No rows closes the preview; one row schedules the debounced preview. For example, three
    // selected rows close the preview, swap the toolbar for the selection bar and put 3 into the
    // count label.
    if (rows.size() < 2) {
        rightTopPanel->show();
        selectionStackView->hide();
        if (rows.size() == 1)
            m_debouncedPreview(rows.first());
        else
            closePreview();
        return;
    }
    closePreview();
    rightTopPanel->hide();
    selectionStackView->show();
    selectedItemsLabel->setText(L("Category.List.ItemsSelectedCount").arg(rows.size()));
}

void CategoryListViewController::previewRow(int row) { m_preview->previewRow(row); }

void CategoryListViewController::closePreview() { m_preview->close(); }

void CategoryListViewController::placeBesideList(QWidget *window) { m_preview->placeBesideList(window); }

PreviewPopover *CategoryListViewController::contentPopover() { return m_preview->contentPopover(); }

TextContentViewController *CategoryListViewController::textContentViewController()
{
    return m_preview->textContentViewController();
}

LinkContentViewController *CategoryListViewController::linkContentViewController()
{
    return m_preview->linkContentViewController();
}

FilePreviewViewController *CategoryListViewController::filePreviewViewController()
{
    return m_preview->filePreviewViewController();
}

ImagePreviewViewController *CategoryListViewController::imagePreviewViewController()
{
    return m_preview->imagePreviewViewController();
}

bool CategoryListViewController::ownsWindow(const QWidget *candidate) const { return m_preview->ownsWindow(candidate); }

// --- Keyboard

void CategoryListViewController::addKeyEventMonitor() { m_keys->install(); }

void CategoryListViewController::removeKeyEventMonitor() { m_keys->remove(); }

bool CategoryListViewController::hasKeyEventMonitor() const { return m_keys->isInstalled(); }

// --- Pasting and deleting

void CategoryListViewController::readSelectedItemsBottomUp(std::function<void(const QList<PBItem> &)> then)
{
    QList<int> rows = itemsTableView->selectedRows();
    // Rows are sorted descending, for example {2, 7, 4} becomes {7, 4, 2}, so the bottom row comes
    // first.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    model->readItems(rows, [then = std::move(then)](QList<PBItem> items) {
        // Items with a null uuid are dropped before `then` runs.
        items.removeIf([](const PBItem &item) { return item.uuid().isNull(); });
        then(items);
    });
}

void CategoryListViewController::pasteSelectedItems()
{
    if (!category)
        return;
    readSelectedItemsBottomUp([this](const QList<PBItem> &items) {
        // The category is checked again because the read may finish after this call returns.
        if (!items.isEmpty() && category)
            PasteRoutine::paste(manager, items, category);
    });
}

void CategoryListViewController::deleteSelectedItems()
{
    QList<int> rows = itemsTableView->selectedRows();
    if (rows.isEmpty())
        return;
    // Descending order, as in readSelectedItemsBottomUp.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // Thousands of rows may be selected: the store finds those not in memory by their place in
    // the list, off the GUI thread, without building their items.
    removeAndDelete(model->listRows(rows), rows);
}

void CategoryListViewController::deleteItems(const QList<PBItem> &items)
{
    if (items.isEmpty())
        return;
    // Where the items are now: the rows may have been read again since they were taken.
    TaviPBManager::ListRows named;
    for (const PBItem &item : items)
        named.uuids.append(item.uuid());
    // The uuids are looked up as a set, and the rows found are those the items occupy now.
    removeAndDelete(named, model->rowsOf(QSet<QUuid>(named.uuids.cbegin(), named.uuids.cend())));
}

void CategoryListViewController::removeAndDelete(const TaviPBManager::ListRows &named, const QList<int> &rows)
{
    // The selection is cleared before rows are removed, so it cannot move onto the rows that slide
    // up.
    itemsTableView->clearSelection();
    model->removeRows(rows);
    // The store's work runs on the list's queue, off the GUI thread; the rows are read again
    // once it is done (and not before the removal was seen). The digit keys follow the store's
    // announcement: read now, they would bind the items going, and wait for the delete's hold.
    const QPointer<CategoryListViewController> self(this);
    // Only the manager's address is captured for the queued work, not the widget, which may be
    // gone by then.
    TaviPBManager *store = &manager;
    model->readAsync([self, store, named] {
        store->deleteItems(named);
        // The reload waits kReloadAfterDelete (400 ms) on the main queue and is skipped if the
        // widget was destroyed meanwhile.
        MainQueue::asyncAfter(kReloadAfterDelete, [self] {
            if (self)
                self->reloadItems();
        });
    });
}

void CategoryListViewController::deleteRow(int row)
{
    const PBItem item = itemAt(row);
    // A row whose item has a null uuid is left alone.
    if (item.uuid().isNull())
        return;
    manager.deleteItem(item);
    // Deselected before removal; afterwards that index would name the next row.
    itemsTableView->selectionModel()->select(model->index(row), QItemSelectionModel::Deselect);
    model->removeRowAt(row);
    refreshQuickSelection();
}

void CategoryListViewController::handleDeleteFromHUD(const Notification &notification)
{
    const std::optional<PBItem> deleted = NotificationName::historyItemDidDeleteFromHUD.payload(notification);
    // A notification without an item payload is ignored.
    if (!deleted)
        return;
    const int row = model->rowOf(deleted->uuid());
    // rowOf gives a negative row for items not in the list; those need no removal.
    if (row >= 0)
        model->removeRowAt(row);
}

// --- Drag out

void CategoryListViewController::startDrag(const QList<int> &rows)
{
    if (!category)
        return;
    // Items are dragged in the order the rows were given.
    QList<PBItem> dragged;
    for (const int row : rows)
        dragged.append(itemAt(row));
    DragOut::start(itemsTableView, manager, dragged, category);
}
