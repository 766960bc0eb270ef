// The history list's row menu and the actions on its items.

#include "history/CategoryListViewController.h"

#include "controls/DesktopOpening.h"
#include "core/Alert.h"
#include "core/PBCategoryManager.h"
#include "core/PBFileItemProvider.h"
#include "core/PBImageItemProvider.h"
#include "core/TaviSettings.h"
#include "history/CategoryListModel.h"
#include "history/CategoryListPreview.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryNoteWindowController.h"
#include "history/CategoryWindowController.h"
#include "history/CustomCategoryPickViewController.h"
#include "history/ItemActions.h"
#include "history/ItemSheets.h"
#include "history/PasteRoutine.h"
#include "history/PreviewPopover.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/TextRecognizer.h"
#include "shell/AppDelegate.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "shell/ShellSeams.h"

#include <QMenu>

#include <algorithm>

namespace {

// Adds an action titled with the localized string for titleKey. The object name makes the action
// findable by name through Qt's findChild.
QAction *addEntry(QMenu *menu, const char *objectName, const char *titleKey)
{
    QAction *action = menu->addAction(L(titleKey));
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

// The raw value of the category's type, or of unknown when there is no category.
QString kindName(const std::optional<PBCategory> &category)
{
    return rawValue(category ? category->type() : PBDefaultCategory::unknown);
}

} // namespace

// Builds the row menu once: entries in display order with separators, then one connection each.
// Which entries are visible is decided on every opening by menuNeedsUpdate and menuWillOpen. The
// custom-category submenu is empty here; it is filled on each opening, and its entries carry a
// category id that the last connection reads back.
void CategoryListViewController::setupRowMenu()
{
    QMenu *menu = rightClickMenu;
    copyToPasteboardMenuItem = addEntry(menu, "copyToPasteboardMenuItem", "Category.List.Menu.Copy");
    copyToAppMenuItem = addEntry(menu, "copyToAppMenuItem", "Category.List.Menu.Paste");
    menu->addSeparator();
    markTopMenuItem = addEntry(menu, "markTopMenuItem", "Category.List.Menu.MarkTop");
    cancelTopMenuItem = addEntry(menu, "cancelTopMenuItem", "Category.List.Menu.CancelTop");
    editTextMenuItem = addEntry(menu, "editTextMenuItem", "Category.List.Menu.EditText");
    addCommentMenuItem = addEntry(menu, "addCommentMenuItem", "Category.List.Menu.AddComment");
    addToCategoryMenuItem = addEntry(menu, "addToCategoryMenuItem", "Category.List.Menu.AddToCategory");
    menu->addSeparator();
    openmenuItem = addEntry(menu, "openmenuItem", "Category.List.Menu.Open");
    openInFinderMenuItem = addEntry(menu, "openInFinderMenuItem", "Category.List.Menu.OpenInFinder");
    openViaBrowserMenuItem = addEntry(menu, "openViaBrowserMenuItem", "Category.List.Menu.OpenViaBrowser");
    sendEmailMenuItem = addEntry(menu, "sendEmailMenuItem", "Category.List.Menu.SendEmail");
    imageOCRMenuItem = addEntry(menu, "imageOCRMenuItem", "Category.List.Menu.OCR");
    menu->addSeparator();
    deleteMenuItem = addEntry(menu, "deleteMenuItem", "Category.List.Menu.Delete");
    // Made once with the controller as parent and reused. It is attached to the "add to category"
    // entry only when several rows are selected.
    addToCategorySubmenu = new QMenu(this);
    addToCategorySubmenu->setObjectName(QStringLiteral("addToCategorySubmenu"));

    connect(markTopMenuItem, &QAction::triggered, this, [this] { markAsTop(true); });
    connect(cancelTopMenuItem, &QAction::triggered, this, [this] { markAsTop(false); });
    connect(editTextMenuItem, &QAction::triggered, this, &CategoryListViewController::editTextMenuItemAction);
    connect(openInFinderMenuItem, &QAction::triggered, this, &CategoryListViewController::openInFinderMenuItemAction);
    // Acts on the item captured when the menu was prepared, not on whatever is selected now.
    connect(openmenuItem, &QAction::triggered, this, [this] {
        if (m_menuTarget.clickedItem)
            openNoteWindow(*m_menuTarget.clickedItem);
    });
    connect(copyToPasteboardMenuItem, &QAction::triggered, this,
            &CategoryListViewController::copyToPasteMenuItemAction);
    connect(copyToAppMenuItem, &QAction::triggered, this, &CategoryListViewController::copyToAppMenuItemAction);
    connect(deleteMenuItem, &QAction::triggered, this, &CategoryListViewController::deleteMenuItemAction);
    // With one row, the entry opens the category picker at that row. With several, the entry gets
    // a submenu instead, so this trigger does nothing.
    connect(addToCategoryMenuItem, &QAction::triggered, this, [this] {
        if (!m_menuTarget.several && m_menuTarget.clickedRow >= 0)
            showCategoryPicker(m_menuTarget.clickedRow);
    });
    connect(openViaBrowserMenuItem, &QAction::triggered, this,
            &CategoryListViewController::openViaBrowserMenuItemAction);
    connect(addCommentMenuItem, &QAction::triggered, this, &CategoryListViewController::addCommentMenuItemAction);
    connect(sendEmailMenuItem, &QAction::triggered, this, &CategoryListViewController::sendEmailMenuItemAction);
    connect(imageOCRMenuItem, &QAction::triggered, this, &CategoryListViewController::imageOCRMenuItemAction);
    connect(addToCategorySubmenu, &QMenu::triggered, this,
            [this](QAction *entry) { handleAddToCustomCategory(entry->data().toString()); });
}

// --- Opening the menu

void CategoryListViewController::prepareRowMenu(int clickedRow, std::function<void()> ready)
{
    // Each preparation takes a new number. The asynchronous read for several rows compares against
    // it, so an older read cannot overwrite the target of a menu prepared later.
    const quint64 request = ++m_menuRequests;
    m_menuTarget = MenuTarget();
    // A click outside the rows becomes -1: with 10 rows, a click at row 10 or at -1 names no row.
    m_menuTarget.clickedRow = clickedRow >= 0 && clickedRow < numberOfRows() ? clickedRow : -1;
    if (m_menuTarget.clickedRow >= 0) {
        const PBItem item = itemAt(m_menuTarget.clickedRow);
        // A row whose item reads as null is treated as no row at all.
        if (item.uuid().isNull())
            m_menuTarget.clickedRow = -1;
        else
            m_menuTarget.clickedItem = item;
    }
    // Several is judged from the selection alone. A click on an empty area with two rows selected
    // still counts as several, but it has no clicked item, so menuNeedsUpdate hides every entry.
    m_menuTarget.several = itemsTableView->selectedRows().size() >= 2;
    // Visibility is set first and the submenu second, and ready runs last, so whatever ready does
    // sees the entries already settled.
    const auto prepared = [this, ready = std::move(ready)] {
        menuNeedsUpdate();
        menuWillOpen();
        if (ready)
            ready();
    };
    // One row needs no read, so the menu is prepared at once.
    if (!m_menuTarget.several) {
        prepared();
        return;
    }
    // With several rows, ready runs only after the selected items are read. It never runs if
    // another menu was prepared meanwhile.
    readSelectedItemsBottomUp([this, request, prepared](const QList<PBItem> &items) {
        if (request != m_menuRequests)
            return; // another menu was asked for meanwhile
        m_menuTarget.selectedBottomUp = items;
        prepared();
    });
}

// The items the menu acts on: the selection bottom-up when several rows are selected, otherwise
// the clicked item, otherwise none.
QList<PBItem> CategoryListViewController::menuItems() const
{
    if (m_menuTarget.several)
        return m_menuTarget.selectedBottomUp;
    if (m_menuTarget.clickedItem)
        return {*m_menuTarget.clickedItem};
    return {};
}

void CategoryListViewController::menuNeedsUpdate()
{
    const QList<QAction *> entries{markTopMenuItem,      cancelTopMenuItem, editTextMenuItem,
                                   openInFinderMenuItem, openmenuItem,      copyToPasteboardMenuItem,
                                   copyToAppMenuItem,    deleteMenuItem,    openViaBrowserMenuItem,
                                   addCommentMenuItem,   sendEmailMenuItem, imageOCRMenuItem};
    // Without a clicked item every entry is hidden; the add-to-category entry is handled in
    // menuWillOpen.
    if (!m_menuTarget.clickedItem) {
        for (QAction *entry : entries)
            entry->setVisible(false);
        return;
    }
    deleteMenuItem->setVisible(true);
    copyToPasteboardMenuItem->setVisible(true);
    const AppDelegate *delegate = AppDelegate::shared();
    // Pasting into the previous app is offered only when the delegate knows one with a non-empty
    // name, and its title carries that name.
    const bool previous =
        delegate && delegate->lastActiveApplication && !delegate->lastActiveApplication->localizedName.isEmpty();
    copyToAppMenuItem->setVisible(previous);
    if (previous)
        copyToAppMenuItem->setText(
            L("Category.List.Menu.CopyToApp").arg(delegate->lastActiveApplication->localizedName));

    if (m_menuTarget.several) {
        // With several rows, only actions that take a list stay: copy, paste, delete, add to
        // category, and email. Email stays only if every selected item's primary category is
        // email, and an empty list hides it.
        for (QAction *entry : {openInFinderMenuItem, openmenuItem, openViaBrowserMenuItem, markTopMenuItem,
                               cancelTopMenuItem, editTextMenuItem, addCommentMenuItem, imageOCRMenuItem})
            entry->setVisible(false);
        const QList<PBItem> &selected = m_menuTarget.selectedBottomUp;
        sendEmailMenuItem->setVisible(!selected.isEmpty()
                                      && std::all_of(selected.cbegin(), selected.cend(), [](const PBItem &item) {
                                             const auto primary = item.primaryCategory();
                                             return primary && primary->type() == PBDefaultCategory::email;
                                         }));
        return;
    }
    const PBItem &item = *m_menuTarget.clickedItem;
    // The kind comes from ItemActions::kindOf, not from the primary category that the several-row
    // case checks.
    const PBDefaultCategory kind = ItemActions::kindOf(item);
    const bool known = kind != PBDefaultCategory::unknown;
    markTopMenuItem->setVisible(!item.isSticky());
    cancelTopMenuItem->setVisible(item.isSticky());
    addCommentMenuItem->setVisible(true);
    openmenuItem->setVisible(kind == PBDefaultCategory::note);
    // Only a file has a place to show; a copied image has none.
    openInFinderMenuItem->setVisible(kind == PBDefaultCategory::file);
    openViaBrowserMenuItem->setVisible(kind == PBDefaultCategory::link);
    // Editing is offered for a link always, and for text only while the setting to always copy
    // plain text is on.
    editTextMenuItem->setVisible(known
                                 && ((kind == PBDefaultCategory::text && TaviSettings::shared().alwaysCopyPlainText())
                                     || kind == PBDefaultCategory::link));
    imageOCRMenuItem->setVisible(kind == PBDefaultCategory::image);
    sendEmailMenuItem->setVisible(kind == PBDefaultCategory::email);
}

void CategoryListViewController::menuWillOpen()
{
    // Cleared on every opening, so a category removed since the last opening does not linger.
    addToCategorySubmenu->clear();
    if (!m_menuTarget.several) {
        // With one row the entry opens the picker, so it needs no submenu. It shows only when
        // there is a clicked item.
        addToCategoryMenuItem->setVisible(m_menuTarget.clickedItem.has_value());
        addToCategoryMenuItem->setMenu(nullptr);
        return;
    }
    const QList<PBCategory> custom = manager.categoryManager().customCategories();
    // With several rows, the submenu lists the current custom categories; with none, the entry is
    // hidden.
    addToCategoryMenuItem->setVisible(!custom.isEmpty());
    if (custom.isEmpty()) {
        addToCategoryMenuItem->setMenu(nullptr);
        return;
    }
    for (const PBCategory &category : custom) {
        QAction *entry = addToCategorySubmenu->addAction(category.name());
        // The id is read back in handleAddToCustomCategory when the entry is triggered.
        entry->setData(category.id());
    }
    addToCategoryMenuItem->setMenu(addToCategorySubmenu);
}

// --- Copying and pasting

void CategoryListViewController::copyToPasteMenuItemAction()
{
    const QList<PBItem> items = menuItems();
    // Nothing is copied without items or without the controller's current category.
    if (items.isEmpty() || !category)
        return;
    // Feedback shows only when the copy succeeded, with the item count, and it is posted to the
    // main queue.
    manager.copy(items, category, [count = int(items.size())](bool copied) {
        if (!copied)
            return;
        MainQueue::async([count] {
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->showFeedback(OperationType::paste, false, count);
        });
    });
}

void CategoryListViewController::copyToAppMenuItemAction()
{
    const QList<PBItem> items = menuItems();
    if (items.isEmpty() || !category)
        return;
    // Unlike a double click, the menu's paste asks for scheduled feedback and always sends the
    // keystroke.
    PasteRoutine::paste(manager, items, category, PasteRoutine::Feedback::scheduled, PasteRoutine::Keystroke::always);
}

void CategoryListViewController::categoryListItemDoubleClickAction(int clickedRow)
{
    if (!category)
        return;
    // The checks are repeated because with several rows the paste runs later, after an
    // asynchronous read.
    const auto paste = [this](const QList<PBItem> &items) {
        if (items.isEmpty() || !category)
            return;
        PasteRoutine::paste(manager, items, category, PasteRoutine::Feedback::immediate);
        Analytics::trackEvent(QStringLiteral("DoubleClick_Copy"), {{QStringLiteral("type"), kindName(category)}});
        if (AppDelegate *delegate = AppDelegate::shared()) {
            if (SearchHUDIntroWindowController *tip = delegate->searchTipWC())
                tip->showIfNeeded();
        }
    };
    // With two or more rows selected, a double click pastes the whole selection bottom-up instead
    // of the clicked row. It returns before the delayed preview close.
    if (itemsTableView->selectedRows().size() >= 2) {
        readSelectedItemsBottomUp(paste);
        return;
    }
    // A negative row gives a null item and nothing is pasted; the preview is still closed 500 ms
    // later.
    const PBItem item = clickedRow >= 0 ? itemAt(clickedRow) : PBItem();
    if (!item.uuid().isNull())
        paste({item});
    const QPointer<CategoryListViewController> self(this);
    MainQueue::asyncAfter(std::chrono::milliseconds(500), [self] {
        if (self)
            self->closePreview();
    });
}

// --- Deleting

void CategoryListViewController::deleteMenuItemAction()
{
    // The clicked item is required even for several rows; a click outside the rows never deletes.
    if (!m_menuTarget.clickedItem)
        return;
    if (m_menuTarget.several) {
        deleteItems(m_menuTarget.selectedBottomUp);
        return;
    }
    const PBItem item = *m_menuTarget.clickedItem;
    // The store deletes first. The row is then looked up by uuid, deselected and taken out of the
    // model without a store read; the rows below move up.
    manager.deleteItem(item);
    // The row the item is in now: the list may have been read again while the menu was open.
    const int row = model->rowOf(item.uuid());
    if (row >= 0) {
        itemsTableView->selectionModel()->select(model->index(row), QItemSelectionModel::Deselect);
        model->removeRowAt(row);
    }
    const QPointer<CategoryListViewController> self(this);
    // The full reload comes after kReloadAfterDelete. The QPointer skips it if the controller is
    // gone by then.
    MainQueue::asyncAfter(kReloadAfterDelete, [self] {
        if (self)
            self->reloadItems();
    });
}

// --- Pinning, text, comment

void CategoryListViewController::markAsTop(bool sticky)
{
    if (!m_menuTarget.clickedItem)
        return;
    const QPointer<CategoryListViewController> self(this);
    // The reload is posted to the main queue when the store reports the pin done, and it is
    // skipped if the controller is gone.
    manager.stickItem(*m_menuTarget.clickedItem, sticky, [self] {
        MainQueue::async([self] {
            if (self)
                self->reloadItems();
        });
    });
}

void CategoryListViewController::editTextMenuItemAction()
{
    if (!m_menuTarget.clickedItem)
        return;
    // The list holds only the head of a long text: the sheet gets the whole of it.
    const PBItem listed = *m_menuTarget.clickedItem;
    const QPointer<CategoryListViewController> self(this);
    TaviPBManager *store = &manager;
    // The whole item is read on the model's queue. If the read fails or the controller is gone, no
    // sheet opens.
    model->readAsync([self, store, listed] {
        bool failed = false;
        const PBItem full = store->loadFullItem(listed, &failed);
        MainQueue::async([self, full, failed] {
            if (!self || failed)
                return;
            auto *sheet = new TextEditViewController(self->manager, self->window());
            sheet->setItem(full);
            sheet->textDidEdit = [self] {
                if (self)
                    self->reloadItems();
            };
            self->placeBesideList(sheet);
            sheet->open();
        });
    });
}

void CategoryListViewController::addCommentMenuItemAction()
{
    if (!m_menuTarget.clickedItem)
        return;
    // The comment sheet edits the clicked item, and a comment added reloads the list.
    auto *sheet = new AddCommentVC(manager, window());
    sheet->setItem(*m_menuTarget.clickedItem);
    const QPointer<CategoryListViewController> self(this);
    sheet->didAddComment = [self] {
        if (self)
            self->reloadItems();
    };
    sheet->open();
}

// --- Handing items to the desktop

void CategoryListViewController::openInFinderMenuItemAction()
{
    if (!m_menuTarget.clickedItem || !m_menuTarget.clickedItem->dataProvider())
        return;
    // Only a file provider has a place to reveal; its URL is handed over as a local path.
    if (const auto *file = m_menuTarget.clickedItem->dataProvider()->as<PBFileItemProvider>())
        DesktopOpening::showInFileManager(file->url().toLocalFile());
}

void CategoryListViewController::openViaBrowserMenuItemAction()
{
    if (!m_menuTarget.clickedItem)
        return;
    const auto &provider = m_menuTarget.clickedItem->dataProvider();
    // A link that gives no browser URL, or an item with no provider (empty text), gets a tip alert
    // instead.
    const std::optional<QUrl> url = ItemActions::browserUrl(provider ? provider->representedText() : QString());
    if (!url) {
        LOG_INFO("openViaBrowserMenuItemAction(_:)", QStringLiteral("A link that is not a web link is not opened"));
        showAlert(L("Category.Alert.Tips.title"), L("Actions.Browser.NotWebLink"), L("Note.Alert.confirm"));
        return;
    }
    DesktopOpening::open(*url, DesktopOpening::Kind::webPage);
}

void CategoryListViewController::sendEmailMenuItemAction()
{
    if (!m_menuTarget.clickedItem)
        return;
    // One item for a single row; the selection for several.
    QList<PBItem> items = menuItems();
    // Addressed top to bottom.
    std::reverse(items.begin(), items.end());
    QStringList recipients;
    // Items without a provider give no address. When mailtoUrl gives nothing for the list, a tip
    // alert is shown.
    for (const PBItem &item : items) {
        if (item.dataProvider())
            recipients.append(item.dataProvider()->representedText());
    }
    const std::optional<QUrl> mailto = ItemActions::mailtoUrl(recipients);
    if (!mailto) {
        showAlert(L("Category.Alert.Tips.title"), L("Actions.Email.NoAddress"), L("Note.Alert.confirm"));
        return;
    }
    DesktopOpening::open(*mailto, DesktopOpening::Kind::mail);
}

// --- Text recognition

void CategoryListViewController::showOcrAlert(const char *messageKey)
{
    showAlert(L("Category.Alert.Tips.title"), L(messageKey), L("Note.Alert.confirm"));
}

void CategoryListViewController::imageOCRMenuItemAction()
{
    if (!m_menuTarget.clickedItem || !m_menuTarget.clickedItem->dataProvider()
        || !m_menuTarget.clickedItem->dataProvider()->is<PBImageItemProvider>())
        return;
    QStringList languages;
    const QString selected = TaviSettings::selectedOCRLanguage();
    const auto &table = TaviUserDefaults::ocrRecognitionLanguages();
    // A selected language found in the table maps to its list. Any other becomes itself plus
    // en-US, so "fr-FR" missing from the table gives {"fr-FR", "en-US"}.
    languages = table.contains(selected) ? table.value(selected) : QStringList{selected, QStringLiteral("en-US")};
    const QStringList data = TextRecognizer::installedDataNames(languages);
    // When no recognition data is installed for those languages, the alert comes before any sheet
    // opens.
    if (data.isEmpty()) {
        showOcrAlert("Alert.OCR.Msg.Failed");
        return;
    }

    // The sheet opens before the work starts so it can show progress. Its cancel flag is shared
    // with the recognizer.
    auto *sheet = new ImageOCRResultVC(manager.pasteboard(), window());
    placeBesideList(sheet);
    sheet->open();
    const QPointer<ImageOCRResultVC> waiting(sheet);
    const QPointer<CategoryListViewController> self(this);
    const auto cancel = sheet->cancelFlag();
    TaviPBManager *store = &manager;
    const PBItem listed = *m_menuTarget.clickedItem;
    // The recognition runs on the global queue, not the model's queue.
    GlobalQueue::async([self, waiting, cancel, store, listed, data] {
        const auto onMain = [](auto work) { MainQueue::async(std::move(work)); };
        bool failed = false;
        const PBItem full = store->loadFullItem(listed, &failed);
        const QByteArray bytes =
            full.dataProvider() ? full.dataProvider()->accosicatedData().toByteArray() : QByteArray();
        // A failed load skips decoding and uses an empty Fitted, whose null image takes the
        // failure branch below.
        const ImageDecoding::Fitted read = failed ? ImageDecoding::Fitted{} : TextRecognizer::readImage(bytes);
        const QImage image = read.image;
        if (image.isNull()) {
            const bool tooLarge = read.outcome == ImageDecoding::Fitted::Outcome::tooLarge;
            LOG_INFO("imageOCRMenuItemAction(_:)",
                     QStringLiteral("An image of %1 bytes (%2 x %3) %4")
                         .arg(bytes.size())
                         .arg(read.size.width())
                         .arg(read.size.height())
                         .arg(tooLarge ? QStringLiteral("is too large to read") : QStringLiteral("does not decode")));
            // The limit is shown in whole millions by integer division: a limit of 25,000,000
            // pixels reads as 25.
            const QString text = tooLarge ? L("Alert.OCR.Msg.TooLarge")
                                                .arg(read.size.width())
                                                .arg(read.size.height())
                                                .arg(ImageDecoding::kMaxPixels / 1'000'000)
                                          : L("Alert.OCR.Msg.Unreadable");
            onMain([self, waiting, text] {
                // If the sheet was closed meanwhile, nothing is shown. The alert also needs the
                // controller to still exist.
                if (!waiting)
                    return;
                waiting->close();
                if (self)
                    showAlert(L("Category.Alert.Tips.title"), text, L("Note.Alert.confirm"));
            });
            return;
        }
        // Progress is posted to the main queue and ignored once the sheet is gone.
        const auto progress = [waiting](int percent) {
            MainQueue::async([waiting, percent] {
                if (waiting)
                    waiting->setProgress(percent);
            });
        };
        const TextRecognizer::Result result = TextRecognizer::recognize(image, data, cancel.get(), progress);
        onMain([self, waiting, result] {
            // Closed meanwhile: the recognition was cancelled and nothing is shown.
            if (!waiting || result.status == TextRecognizer::Status::cancelled)
                return;
            // Recognized lines are joined with newlines into the open sheet. Any other status
            // closes the sheet and alerts "not found" or "failed".
            if (result.status == TextRecognizer::Status::recognized) {
                waiting->setResult(result.lines.join(QLatin1Char('\n')));
                return;
            }
            waiting->close();
            if (self)
                self->showOcrAlert(result.status == TextRecognizer::Status::nothingFound ? "Alert.OCR.Msg.NotFound"
                                                                                         : "Alert.OCR.Msg.Failed");
        });
    });
}

// --- Notes and categories

void CategoryListViewController::openNoteWindow(const PBItem &note)
{
    // Entries for windows already gone are dropped first. An open editor for the same note is
    // brought forward instead of opening a second one.
    m_noteWindows.removeAll(nullptr);
    for (const QPointer<CategoryNoteWindowController> &open : std::as_const(m_noteWindows)) {
        if (open && open->item && open->item->uuid() == note.uuid()) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    }
    // The new editor is placed beside the list and shown before it gets the note, then it is
    // tracked.
    auto *editor = new CategoryNoteWindowController(manager);
    placeBesideList(editor);
    editor->show();
    editor->edit(note);
    trackNote(editor);
}

void CategoryListViewController::trackNote(CategoryNoteWindowController *editor)
{
    const QPointer<CategoryListViewController> self(this);
    // Closing the editor removes it from the list of open editors, if the controller still exists.
    editor->willCloseBlock = [self](CategoryNoteWindowController *closing) {
        if (self)
            self->m_noteWindows.removeAll(closing);
    };
    m_noteWindows.append(editor);
    // Writing a note is no reason for the list to hide itself.
    if (auto *listWindow = qobject_cast<CategoryWindowController *>(window()))
        listWindow->registerOwnedWindow(editor);
}

CustomCategoryPickViewController *CategoryListViewController::categoryPickViewController()
{
    // Made once with the controller as parent and reused for every row.
    if (!m_picker)
        m_picker = new CustomCategoryPickViewController(manager, this);
    return m_picker;
}

void CategoryListViewController::showCategoryPicker(int row)
{
    // With no custom categories, an alert offers the category editor. Its first button opens the
    // editor through the shell seam when one is set.
    if (manager.categoryManager().customCategories().isEmpty()) {
        showAlert(L("Category.Alert.Tips.title"), L("Category.Alert.NoCustomCategory.message"),
                  L("Category.Alert.confirm"), L("Category.Alert.NotNow"), nullptr, AlertStyle::informational,
                  [](ModalResponse response) {
                      if (response == ModalResponse::alertFirstButtonReturn && ShellSeams::shared().showCategoryEditor)
                          ShellSeams::shared().showCategoryEditor(std::nullopt);
                  });
        return;
    }
    // A row that reads as a null item opens nothing.
    const PBItem item = itemAt(row);
    if (item.uuid().isNull())
        return;
    closePreview();
    CustomCategoryPickViewController *picker = categoryPickViewController();
    // The picker is shared, so its item and its pickChanged callback are replaced on each opening.
    picker->pasteItem = item;
    picker->reloadData();
    const QPointer<CategoryListViewController> self(this);
    picker->pickChanged = [self] {
        if (self)
            self->reloadItems();
    };
    // Anchored at the row's on-screen rectangle, as computed for the preview.
    picker->popup(m_preview->globalRowRect(row));
}

void CategoryListViewController::handleAddToCustomCategory(const QString &categoryId)
{
    // The category chosen may have been removed while the menu was open.
    const std::optional<PBCategory> chosen = manager.categoryManager().categoryWithId(categoryId);
    // The id is looked up afresh. Only a custom category is accepted, and only for several rows,
    // the one case in which the submenu is attached.
    if (!chosen || chosen->type() != PBDefaultCategory::custom || !m_menuTarget.several)
        return;
    // The selection read when the menu opened is added to the category, the selection is cleared
    // and the list is read again.
    manager.addItems(m_menuTarget.selectedBottomUp, *chosen);
    itemsTableView->clearSelection();
    reloadItems();
}
