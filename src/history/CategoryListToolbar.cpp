// The history list's tool buttons: sorting and order, floating, the active star, lock, clear,
// edit, settings, new note and the plain/rich text switch.

#include "history/CategoryListViewController.h"

#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "history/CategoryListHeader.h"
#include "history/CategoryListModel.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryNoteWindowController.h"
#include "history/TrashFilterView.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "shell/ShellSeams.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

namespace {

void trackCategoryAction(const char *action)
{
    // Sends one Category_Action event whose action property is the given name.
    Analytics::trackEvent(QStringLiteral("Category_Action"), {{QStringLiteral("action"), QString::fromLatin1(action)}});
}

// Each entry's data is its position in titleKeys, which is the tag the sort handlers receive. The
// action group, owned by the menu, keeps a single entry checked.
QMenu *sortMenu(QWidget *parent, const char *objectName, std::initializer_list<const char *> titleKeys)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(objectName));
    auto *group = new QActionGroup(menu);
    int tag = 0;
    for (const char *key : titleKeys) {
        QAction *entry = menu->addAction(L(key));
        entry->setCheckable(true);
        entry->setData(tag++);
        group->addAction(entry);
    }
    return menu;
}

} // namespace

void CategoryListViewController::setupToolbarActions()
{
    textSortTypeMenu =
        sortMenu(this, "textSortTypeMenu",
                 {"Actions.Sort.Default", "Actions.Sort.CreatedAt", "Actions.Sort.Title", "Actions.Sort.SourceApp"});
    noteSortTypeMenu =
        sortMenu(this, "noteSortTypeMenu", {"Actions.Sort.Default", "Actions.Sort.CreatedAt", "Actions.Sort.Title"});
    connect(textSortTypeMenu, &QMenu::aboutToShow, this, &CategoryListViewController::updateSortMenus);
    connect(noteSortTypeMenu, &QMenu::aboutToShow, this, &CategoryListViewController::updateSortMenus);
    connect(textSortTypeMenu, &QMenu::triggered, this,
            [this](QAction *entry) { handleTextSortTypeMenuChange(entry->data().toInt()); });
    connect(noteSortTypeMenu, &QMenu::triggered, this,
            [this](QAction *entry) { handleNoteSortTypeMenuChange(entry->data().toInt()); });
    // Shows the text or note sort menu just below the button's bottom-left corner. Other category
    // types, or no category, show nothing.
    connect(sortTypeBtn, &QToolButton::clicked, this, [this] {
        if (!category)
            return;
        QMenu *menu = category->type() == PBDefaultCategory::text   ? textSortTypeMenu
                      : category->type() == PBDefaultCategory::note ? noteSortTypeMenu
                                                                    : nullptr;
        if (menu)
            menu->popup(sortTypeBtn->mapToGlobal(QPoint(0, sortTypeBtn->height())));
    });
    connect(orderBtn, &QToolButton::clicked, this, &CategoryListViewController::orderBtnAction);
    // The window follows the button whoever switches it.
    connect(floatingBtn, &QToolButton::toggled, this, &CategoryListViewController::floatingBtnAction);
    connect(activeBtn, &QToolButton::clicked, this, &CategoryListViewController::activeBtnAction);
    connect(lockBtn, &QToolButton::clicked, this, &CategoryListViewController::lockBtnAction);
    connect(trashBtn, &QToolButton::clicked, this, &CategoryListViewController::trashBtnAction);
    connect(editBtn, &QToolButton::clicked, this, &CategoryListViewController::editBtnAction);
    connect(settingsBtn, &QToolButton::clicked, this, &CategoryListViewController::settingsBtnAction);
    connect(noteAddBtn, &QToolButton::clicked, this, &CategoryListViewController::addNoteAction);
    connect(textStyleBtn, &QToolButton::clicked, this, &CategoryListViewController::textStyleChangeAction);
}

// --- Sorting

void CategoryListViewController::updateSortMenus()
{
    TaviSettings &settings = TaviSettings::shared();
    const int text = rawValue(settings.textSortType());
    const QList<QAction *> textEntries = textSortTypeMenu->actions();
    for (int i = 0; i < textEntries.size(); ++i)
        textEntries[i]->setChecked(i == (text >= 0 && text < textEntries.size() ? text : 0));
    const int note = rawValue(settings.noteSortType());
    const QList<QAction *> noteEntries = noteSortTypeMenu->actions();
    for (int i = 0; i < noteEntries.size(); ++i)
        noteEntries[i]->setChecked(i == (note == 1 || note == 2 ? note : 0));
}

void CategoryListViewController::handleTextSortTypeMenuChange(int tag)
{
    // A tag outside the sorter's cases is dropped before anything is stored or reloaded.
    if (tag < 0 || tag >= caseCount(TextSorter{}))
        return;
    TaviSettings::shared().setTextSortType(static_cast<TextSorter>(tag));
    reloadItems();
}

void CategoryListViewController::handleNoteSortTypeMenuChange(int tag)
{
    if (tag < 0 || tag >= caseCount(NoteSorter{}))
        return;
    TaviSettings::shared().setNoteSortType(static_cast<NoteSorter>(tag));
    reloadItems();
}

void CategoryListViewController::orderBtnAction()
{
    // Without a text or note category, no order is stored, but the list still reloads.
    const PBDefaultCategory kind = category ? category->type() : PBDefaultCategory::unknown;
    if (kind == PBDefaultCategory::text)
        TaviSettings::shared().setTextOrderAscending(orderBtn->isChecked());
    else if (kind == PBDefaultCategory::note)
        TaviSettings::shared().setNoteOrderAscending(orderBtn->isChecked());
    reloadItems();
}

// --- Window and category state

void CategoryListViewController::floatingBtnAction()
{
    // Reads the check state rather than the toggled argument, and switches between two glyphs to
    // match it.
    const bool floating = floatingBtn->isChecked();
    floatingBtn->setText(floating ? QStringLiteral("\u2912") : QStringLiteral("\u21A5"));
    Q_EMIT floatingChanged(floating);
}

void CategoryListViewController::activeBtnAction()
{
    PBCategoryManager &categories = manager.categoryManager();
    // A category becomes active only when the star is checked and a category exists. In any other
    // case the active category is cleared.
    if (activeBtn->isChecked() && category) {
        categories.setActiveCategory(category);
        trackCategoryAction("ActiveCustomCategory");
    } else {
        categories.setActiveCategory(std::nullopt);
        trackCategoryAction("InactiveCustomCategory");
    }
    updateStar();
}

void CategoryListViewController::lockBtnAction()
{
    if (!category)
        return;
    // Locking disables clearing. Unlocking also clears the active category. The change is stored
    // through the category manager before the notification goes out, so listeners see the stored
    // value.
    const bool locked = lockBtn->isChecked();
    category->setLocked(locked);
    m_header->showLock(locked);
    trashBtn->setEnabled(!locked);
    if (locked) {
        trackCategoryAction("LockCategory");
    } else {
        manager.categoryManager().setActiveCategory(std::nullopt);
        trackCategoryAction("UnlockCategory");
    }
    manager.categoryManager().update(*category);
    NotificationCenter::defaultCenter().post(NotificationName::categoryLockChanged);
}

// --- Clearing

void CategoryListViewController::trashBtnAction()
{
    // Nothing to clear when the list is empty, and no alert is shown.
    if (numberOfRows() == 0)
        return;
    // The reload runs on the main queue, and only if the controller still exists when the
    // background work ends. The store pointer is captured instead of the controller, so the work
    // doesn't touch the controller.
    const QPointer<CategoryListViewController> self(this);
    TaviPBManager *store = &manager;
    const auto reloadWhenDone = [self] {
        MainQueue::async([self] {
            if (self)
                self->reloadItems();
        });
    };
    if (!seachKeywords.isEmpty()) {
        bool confirmed = false;
        showDestructiveAlert(
            L("Category.Alert.Warning.title"), L("Category.Alert.CategoryFilterItemsClear.message"),
            L("Category.Alert.YES"), L("Category.Alert.NO"), nullptr,
            [&confirmed](ModalResponse response) { confirmed = response == ModalResponse::alertFirstButtonReturn; });
        // confirmed stays false unless the callback reports the first button. Any other response
        // ends here.
        if (!confirmed)
            return;
        // Exactly the search's matches, read and deleted off the GUI thread.
        const TaviPBManager::ListQuery query = listQuery();
        model->readAsync([store, query, reloadWhenDone] {
            // Deletes every row of the current query as a single run, from row 0 across
            // itemCount(query) rows, counted when the background work runs.
            store->deleteItems(TaviPBManager::ListRows{query, {}, {{0, int(store->itemCount(query))}}, {}});
            reloadWhenDone();
        });
        return;
    }
    // The filter view is passed to the alert, and its clear options are read only after the user
    // confirms.
    TrashFilterView filter;
    filter.setCategoryType(category ? std::optional(category->type()) : std::nullopt);
    bool confirmed = false;
    showDestructiveAlert(
        L("Category.Alert.Warning.title"), L("Category.Alert.CategoryItemsClear.message"), L("Category.Alert.YES"),
        L("Category.Alert.NO"), &filter,
        [&confirmed](ModalResponse response) { confirmed = response == ModalResponse::alertFirstButtonReturn; });
    // Clearing also needs a category, even after confirmation.
    if (!confirmed || !category)
        return;
    // The background clear gets a copy of the category, not the controller's pointer.
    const PBCategory cleared = *category;
    const TaviPBManager::ClearOptions options = filter.clearOptions();
    store->clearItemsInBackground(cleared, options, reloadWhenDone);
}

// --- Other windows

void CategoryListViewController::editBtnAction()
{
    // Each window is opened only when its shell function has been set. Otherwise the click does
    // nothing.
    if (auto &show = ShellSeams::shared().showCategoryEditor)
        show(category ? std::optional(category->id()) : std::nullopt);
}

void CategoryListViewController::settingsBtnAction()
{
    if (auto &show = ShellSeams::shared().showPreferencesWindow)
        show();
}

void CategoryListViewController::addNoteAction()
{
    // The note window is created without a parent, then placed beside the list, shown, and passed
    // to trackNote.
    auto *editor = new CategoryNoteWindowController(manager);
    placeBesideList(editor);
    editor->show();
    trackNote(editor);
}

void CategoryListViewController::textStyleChangeAction()
{
    TaviSettings &settings = TaviSettings::shared();
    // A checked button means rich text, so the stored plain-text flag is its negation. The flag is
    // read back before the glyph and the event are set. The selection is cleared before the
    // reload.
    settings.setAlwaysCopyPlainText(!textStyleBtn->isChecked());
    const bool plain = settings.alwaysCopyPlainText();
    textStyleBtn->setText(plain ? QStringLiteral("\u00B6") : QStringLiteral("A"));
    itemsTableView->clearSelection();
    reloadItems();
    Analytics::trackEvent(QStringLiteral("Text_Style"), {{QStringLiteral("UsingPlainText"),
                                                          plain ? QStringLiteral("true") : QStringLiteral("false")}});
}
