/*
 * Runs the quick-paste panel: a search field with clear, menu and close buttons sits above the
 * history list, with labels for an empty list and for paused capture. An opening calls
 * viewWillAppear to reset the search and selection, install the key filters and subscribe to
 * history notifications, then viewDidAppear to focus the field and fetch. viewWillDisappear drops
 * those subscriptions and filters and advances m_fetchGeneration, so a late fetch result is
 * ignored. Each fetch builds m_query from the typed keyword and marks the rows stale until the
 * model's callback, which resizes the list and reports the new height through tableHeightChanged.
 * Pasting, deleting and dragging read a row's item through itemAt, and the panel asks its host to
 * close through closeRequested.
 */
#include "history/PBHUDViewController.h"

#include "capture/TaviPBManager.h"
#include "core/Alert.h"
#include "core/Debounce.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "history/CategoryListModel.h"
#include "history/DragOut.h"
#include "history/PBHUDCell.h"
#include "history/PBHUDRowDelegate.h"
#include "history/PBHUDTableView.h"
#include "history/PasteItemRow.h"
#include "history/PasteRoutine.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/Strings.h"
#include "shell/AppActivation.h"
#include "shell/AppDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Longer than the gap between two slices of a clear's announcements.
constexpr std::chrono::milliseconds kDeleteRefreshDelay(20);

// Event names are Latin-1 literals.
void track(const char *event) { Analytics::trackEvent(QString::fromLatin1(event)); }

// Three bars, the usual sign of a menu; no icon theme is needed.
QIcon menuIcon(const QColor &color)
{
    QIcon icon;
    // Several sizes let QIcon choose the closest one instead of scaling a single pixmap; the pen
    // width is a tenth of the size, 1.6 to 3.2 pixels.
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, size / 10.0, Qt::SolidLine, Qt::RoundCap));
        for (const double y : {0.3, 0.5, 0.7})
            painter.drawLine(QPointF(size * 0.2, size * y), QPointF(size * 0.8, size * y));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

PBHUDViewController::PBHUDViewController(TaviPBManager &manager, QWidget *parent) : QWidget(parent), manager(manager)
{
    setObjectName(QStringLiteral("PBHUDViewController"));
    searchInput = new QLineEdit(this);
    searchInput->setObjectName(QStringLiteral("searchInput"));
    searchInput->setPlaceholderText(L("PBHUD.Search.placeholder"));
    searchInput->setAccessibleName(L("PBHUD.Search.placeholder"));
    searchInput->setFrame(false);
    QFont searchFont = searchInput->font();
    searchFont.setPointSizeF(searchFont.pointSizeF() * 1.4);
    searchInput->setFont(searchFont);
    searchInput->setMinimumHeight(40);
    // The one clear button, inside the search field at its end; the field's own stays off.
    searchInput->setClearButtonEnabled(false);
    btnClearSearch = new QToolButton(searchInput);
    btnClearSearch->setObjectName(QStringLiteral("btnClearSearch"));
    btnClearSearch->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    btnClearSearch->setAutoRaise(true);
    btnClearSearch->setFocusPolicy(Qt::NoFocus);
    btnClearSearch->setCursor(Qt::ArrowCursor);
    btnClearSearch->setToolTip(L("PBHUD.Clear.tooltip"));
    btnClearSearch->setAccessibleName(L("PBHUD.Clear.tooltip"));
    auto *insideSearch = new QHBoxLayout(searchInput);
    insideSearch->setContentsMargins(0, 0, 2, 0);
    insideSearch->addStretch();
    insideSearch->addWidget(btnClearSearch);
    // The right text margin reserves the button's width plus the layout's 2-pixel margin, so typed
    // text never runs under the button.
    searchInput->setTextMargins(0, 0, btnClearSearch->sizeHint().width() + 2, 0);
    btnMenu = new QToolButton(this);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setIcon(menuIcon(palette().color(QPalette::WindowText)));
    btnMenu->setToolTip(L("PBHUD.Menu.tooltip"));
    btnMenu->setAccessibleName(L("PBHUD.Menu.tooltip"));
    btnMenu->setAutoRaise(true);
    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnClose->setToolTip(L("PBHUD.Close.tooltip"));
    btnClose->setAccessibleName(L("PBHUD.Close.tooltip"));
    btnClose->setAutoRaise(true);
    // Reached by Tab (the menu without a tray or a mouse); a click leaves the search field focused.
    for (QToolButton *button : {btnMenu, btnClose})
        button->setFocusPolicy(Qt::TabFocus);
    historyTableView = new PBHUDTableView(this);
    historyTableView->setObjectName(QStringLiteral("historyTableView"));
    historyTableView->setAccessibleName(L("PBHUD.List.accessibleName"));
    // The list has no height until setTableHeight sizes it from the row count.
    historyTableView->setFixedHeight(0);
    m_model = new CategoryListModel(manager, this);
    emptyLabel = new QLabel(this);
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setTextFormat(Qt::PlainText);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setWordWrap(true);
    emptyLabel->setContentsMargins(14, 10, 14, 12);
    QPalette quiet = emptyLabel->palette();
    QColor quietText = quiet.color(QPalette::WindowText);
    quietText.setAlphaF(0.7);
    quiet.setColor(QPalette::WindowText, quietText);
    emptyLabel->setPalette(quiet);
    pausedLabel = new QLabel(L("PBHUD.Paused"), this);
    pausedLabel->setObjectName(QStringLiteral("pausedLabel"));
    pausedLabel->setTextFormat(Qt::PlainText);
    pausedLabel->setWordWrap(true);
    pausedLabel->setContentsMargins(14, 2, 14, 8);
    QFont pausedFont = pausedLabel->font();
    pausedFont.setBold(true);
    pausedLabel->setFont(pausedFont);
    pausedLabel->hide();

    auto *searchRow = new QHBoxLayout;
    // Kept so fullHeight can measure the search row.
    m_searchRow = searchRow;
    searchRow->setContentsMargins(14, 6, 8, 6);
    searchRow->addWidget(searchInput, 1);
    searchRow->addWidget(btnMenu);
    searchRow->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addLayout(searchRow);
    layout->addWidget(pausedLabel);
    layout->addWidget(emptyLabel);
    layout->addWidget(historyTableView);
    // As they are laid out: the field, its row's buttons, the rows.
    setTabOrder(searchInput, btnMenu);
    setTabOrder(btnMenu, btnClose);
    setTabOrder(btnClose, historyTableView);

    setupSearch();
    setupUI();
    // Until the history is read the panel is sized as an empty one.
    setTableHeight();
}

PBHUDViewController::~PBHUDViewController() { stopKeyMonitor(); }

void PBHUDViewController::setupSearch()
{
    connect(historyTableView, &PBHUDTableView::rowDoubleClicked, this, &PBHUDViewController::doubleClickAciton);
    // The guard turns a debounced call that arrives after the panel is destroyed into a no-op.
    const QPointer<PBHUDViewController> self(this);
    changeHandleFunc = debounce(std::chrono::milliseconds(100), [self] {
        if (self)
            self->searchAndReload();
    });
    // textEdited fires only for the user's edits, not for clear() or setText, so resetting the
    // field on open neither counts as using search nor starts the debounce; the first edit of each
    // opening is tracked once.
    connect(searchInput, &QLineEdit::textEdited, this, [this] {
        if (!std::exchange(m_isEditingSearch, true))
            controlTextDidBeginEditing();
        controlTextDidChange();
    });
    // textChanged also fires for clear(), so the button hides whenever the field is emptied,
    // however it happened.
    connect(searchInput, &QLineEdit::textChanged, this,
            [this] { btnClearSearch->setHidden(searchInput->text().isEmpty()); });
}

void PBHUDViewController::setupUI()
{
    // setModel also hooks the view's recount to the model's row signals.
    historyTableView->setModel(m_model);
    // Large images are listed without their data: thumbnails read the item off the GUI thread.
    historyTableView->rowDelegate()->setStoredItemReader(
        [model = m_model](const PBItem &listed, std::function<void(const PBItem &)> done) {
            model->readStoredItem(listed, std::move(done));
        });
    // A search's count follows its first page: the panel grows to it.
    connect(m_model, &CategoryListModel::countChanged, this, [this] { setTableHeight(); });
    connect(historyTableView, &PBHUDTableView::selectionDidChange, this,
            &PBHUDViewController::tableViewSelectionDidChange);
    connect(historyTableView, &PBHUDTableView::dragRequested, this, &PBHUDViewController::startDrag);
    connect(historyTableView, &PBHUDTableView::deleteClicked, this, &PBHUDViewController::deleteRow);
    connect(btnClearSearch, &QToolButton::clicked, this, &PBHUDViewController::clearAction);
    connect(btnClose, &QToolButton::clicked, this, &PBHUDViewController::closeAction);
    connect(btnMenu, &QToolButton::clicked, this, &PBHUDViewController::menuAction);
}

void PBHUDViewController::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key (or Shift+F10) outside the search field opens the program's menu.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        menuAction();
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

void PBHUDViewController::menuAction()
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate || !delegate->statusBarMenu)
        return;
    // An entry chosen (Preferences, Help...) opens its window over where the panel was: the panel
    // goes, as it does after a paste.
    disconnect(m_menuChosen);
    // The connection disconnects itself on the first chosen entry, and the earlier disconnect
    // keeps repeated clicks from stacking connections.
    m_menuChosen = connect(delegate->statusBarMenu, &QMenu::triggered, this, [this] {
        disconnect(m_menuChosen);
        Q_EMIT closeRequested();
    });
    // The menu opens below the button's bottom-left corner.
    delegate->statusBarMenu->popup(btnMenu->mapToGlobal(QPoint(0, btnMenu->height())));
}

// --- Life cycle

void PBHUDViewController::viewWillAppear()
{
    btnClearSearch->hide();
    searchInput->clear();
    m_keyword.clear();
    isSearchMode = false;
    m_isEditingSearch = false;
    // Every opening starts with no selection: Return pastes the first row, never one left unseen.
    historyTableView->deselectAll();
    // With this value, Down from the search field selects row 1 and Up wraps to the last row.
    lastSelectedIndex = 0;
    // Recorded for handleAppResignActive; event() sets it once the window is activated.
    m_wasActive = isActiveWindow();
    // Counts openings so a delayed close can tell whether the panel has been reopened since.
    ++m_openings;
    startKeyMonitor();
    track("PBHUD_Open");

    // Observers from any earlier opening are dropped before the new ones are added.
    m_observers.clear();
    const auto refresh = [this](const Notification &) { refreshData(); };
    m_observers.observe(NotificationName::historyDidAddNewItem,
                        [this](const NotificationPayload::ItemChanges &changes) { takeItems(changes, true); });
    m_observers.observe(NotificationName::historyItemDidUpdate,
                        [this](const NotificationPayload::ItemChanges &changes) { takeItems(changes, false); });
    m_observers.observe(NotificationName::historyItemsDidClear, refresh);
    m_observers.observe(NotificationName::historyItemDidDelete, [this](const Notification &n) { handleItemDelete(n); });
    m_observers.observe(NotificationName::remoteDataChanged, refresh);
    m_observers.observe(NotificationName::didChangedPasteEnableState,
                        [this](const Notification &) { updatePausedNotice(); });
    updatePausedNotice();
    m_observers.observe(AppActivation::kWillResignActive, [this](const Notification &) { handleAppResignActive(); });
}

void PBHUDViewController::viewDidAppear()
{
    searchInput->setFocus(Qt::ActiveWindowFocusReason);
    // The fetch runs after the field has focus, so typing can start while rows load.
    searchAndReload();
}

void PBHUDViewController::viewWillDisappear()
{
    disconnect(m_menuChosen);
    stopKeyMonitor();
    m_observers.clear();
    // A search still running must not act on a closed panel.
    ++m_fetchGeneration;
    // Nothing is observed while hidden: rows wanted before the next fetch lands are read afresh.
    m_query = {};
    // With m_stale set, itemAt asks the manager directly instead of the model.
    m_stale = true;
}

void PBHUDViewController::updatePausedNotice()
{
    const bool paused = manager.isPaused();
    // Nothing happens when the label's visibility already matches the paused state.
    if (pausedLabel->isHidden() != paused)
        return;
    pausedLabel->setVisible(paused);
    // The table height is unchanged, but the label showing or hiding changes what sits above the
    // list, so the host is told anyway.
    Q_EMIT tableHeightChanged(m_tableHeight);
}

// --- Fetching

void PBHUDViewController::searchAndReload()
{
    const QString text = searchInput->text();
    isSearchMode = !text.isEmpty();
    btnClearSearch->setHidden(text.isEmpty());
    m_keyword = text;
    // The selection index and scroll position are reset only once the new rows have landed.
    fetch([this] {
        lastSelectedIndex = 0;
        historyTableView->scrollToTop();
    });
}

void PBHUDViewController::refreshData()
{
    fetch([this] {
        lastSelectedIndex = 0;
        historyTableView->scrollToTop();
    });
}

void PBHUDViewController::takeItems(const NotificationPayload::ItemChanges &changes, bool areNew)
{
    // While a fetch is pending the changes are not placed into rows that are about to be replaced;
    // when placeItems refuses them, a full fetch is made instead.
    if (m_stale || !m_model->placeItems(changes.everyItem(), areNew)) {
        refreshData();
        return;
    }
    setTableHeight();
}

void PBHUDViewController::fetch(std::function<void()> then)
{
    // Only the latest fetch acts: if fetch A gets generation 5 and fetch B gets 6, A's callback
    // sees 6 ≠ 5 and returns.
    const quint64 generation = ++m_fetchGeneration;
    // The search is the panel's own: the store's filter is never set, so what the other lists
    // show never changes.
    m_query = {};
    if (!m_keyword.isEmpty())
        m_query.search = PBSearchFilter{{m_keyword}};
    // Until the callback runs, itemAt reads rows through the manager with the same query.
    m_stale = true;
    const QPointer<PBHUDViewController> self(this);
    m_model->fetch(m_query, [self, generation, then] {
        if (!self || self->m_fetchGeneration != generation)
            return;
        self->m_stale = false;
        self->setTableHeight();
        if (then)
            then();
    });
}

int PBHUDViewController::numberOfRows() const { return m_model->rowCount(); }

QString PBHUDViewController::shownKeyword() const
{
    // Reads the keyword of the query the model last loaded, not the typed text, so the no-match
    // message names the search the shown rows came from.
    const auto &search = m_model->query().search;
    return search ? search->keywords.value(0) : QString();
}

PBItem PBHUDViewController::itemAt(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    // Reads one item at offset row with the same query; an empty page gives a default PBItem.
    if (m_stale)
        return manager.getItemsPage(m_query, row, 1).value(0);
    return m_model->item(row);
}

void PBHUDViewController::setTableHeight()
{
    const int count = numberOfRows();
    // Three rows size the list to three row heights; past kMaxVisibleRows the list stops growing
    // and scrolls instead.
    const int height = int(PBHUDCell::kRowHeight) * std::min(count, kMaxVisibleRows);
    historyTableView->setFixedHeight(height);
    // The keyword is shown in the panel only; it is never logged.
    const QString keyword = shownKeyword();
    emptyLabel->setText(keyword.isEmpty() ? L("PBHUD.Empty") : L("PBHUD.NoMatch").arg(shownSearch(keyword)));
    const bool wasEmpty = !emptyLabel->isHidden();
    emptyLabel->setVisible(count == 0);
    // Emitted when the height changes or the empty label appears or goes; going from 0 rows to 0
    // rows emits nothing.
    if (height != m_tableHeight || wasEmpty != (count == 0)) {
        m_tableHeight = height;
        Q_EMIT tableHeightChanged(height);
    }
}

int PBHUDViewController::fullHeight() const
{
    const QMargins margins = layout()->contentsMargins();
    // The panel's largest size: margins, the search row and a full list, whatever the current
    // count.
    return margins.top() + m_searchRow->sizeHint().height() + int(PBHUDCell::kRowHeight) * kMaxVisibleRows
           + margins.bottom();
}

// --- Keyboard

// The panel's own key-down monitor: it sees every key press of the search field and list first.
void PBHUDViewController::startKeyMonitor()
{
    // Installing twice is a no-op, so repeated openings add no duplicate filters.
    if (m_keyMonitorInstalled)
        return;
    searchInput->installEventFilter(this);
    historyTableView->installEventFilter(this);
    m_keyMonitorInstalled = true;
}

void PBHUDViewController::stopKeyMonitor()
{
    if (!m_keyMonitorInstalled)
        return;
    searchInput->removeEventFilter(this);
    historyTableView->removeEventFilter(this);
    m_keyMonitorInstalled = false;
}

bool PBHUDViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the search field and the list, and only while the monitor is on, are
    // handled here.
    if (event->type() != QEvent::KeyPress || !m_keyMonitorInstalled
        || (watched != searchInput && watched != historyTableView))
        return QWidget::eventFilter(watched, event);
    // Recorded so the handlers can tell whether the key came from the search field or the list; it
    // is cleared right after.
    m_keyReceiver = static_cast<QWidget *>(watched);
    const bool consumed = handleKeyDown(static_cast<QKeyEvent *>(event));
    m_keyReceiver = nullptr;
    return consumed;
}

bool PBHUDViewController::handleKeyDown(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        track("PBHUD_ESC");
        Q_EMIT closeRequested();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        track("PBHUD_UsingReturn");
        pasteSelectedItem();
        // Returning false lets the key still reach the widget it was sent to.
        return false;
    case Qt::Key_Down:
        track("PBHUD_KeyBoardSelection");
        moveSelection(false);
        // Up and Down go on to the widget: in the list, its keyPressEvent moves the selection and
        // moveSelection does nothing; in the search field, moveSelection moves it.
        return false;
    case Qt::Key_Up:
        track("PBHUD_KeyBoardSelection");
        moveSelection(true);
        return false;
    case Qt::Key_Backspace:
        track("ListVC_CommandAndDelete");
        // In the search field Ctrl+Backspace deletes a word of the search, never the row.
        if ((event->modifiers() & Qt::ControlModifier) && m_keyReceiver == historyTableView) {
            deleteSelectedItem();
            return true;
        }
        return false;
    default: return false;
    }
}

void PBHUDViewController::moveSelection(bool up)
{
    QWidget *focus = m_keyReceiver ? m_keyReceiver : QApplication::focusWidget();
    // When the key came from the list, the list's own keyPressEvent moves the selection, so this
    // returns to avoid a second step.
    if (!window() || !focus || focus == historyTableView || numberOfRows() == 0)
        return;
    const int n = numberOfRows();
    const int candidate = lastSelectedIndex + (up ? -1 : 1);
    // This wraps, unlike the list's own keys: with 5 rows, Up from index 0 gives -1, so row 4;
    // Down from 4 gives 5 % 5 = 0.
    const int row = (candidate < 0 ? n - 1 : candidate) % n;
    historyTableView->selectRow(row);
    historyTableView->scrollRowToVisible(row);
}

void PBHUDViewController::tableViewSelectionDidChange()
{
    // The rows repaint their hints themselves: the selected one says that Return pastes it.
    lastSelectedIndex = historyTableView->selectedRow();
}

// --- Pasting

void PBHUDViewController::pasteSelectedItem()
{
    const int selected = historyTableView->selectedRow();
    if (numberOfRows() == 0 || selected >= numberOfRows())
        return;
    // With no selection, Return pastes the first row.
    pasteItem(selected < 0 ? 0 : selected);
    const QPointer<PBHUDViewController> self(this);
    // The close request is posted through MainQueue::async rather than emitted during the key
    // event, and it is skipped if the panel is gone by then.
    MainQueue::async([self] {
        if (self)
            Q_EMIT self->closeRequested();
    });
}

void PBHUDViewController::doubleClickAciton()
{
    // The row set by the press that began the double click.
    const int row = historyTableView->clickedRow();
    if (row < 0 || row >= numberOfRows())
        return;
    pasteItem(row);
    track("PBHUD_DoubleClickCopy");
}

void PBHUDViewController::pasteItem(int row)
{
    const PBItem item = itemAt(row);
    // Pastes the one item under its primary category.
    PasteRoutine::paste(manager, {item}, item.primaryCategory());
}

// --- Deleting

void PBHUDViewController::deleteSelectedItem() { deleteRow(historyTableView->selectedRow()); }

void PBHUDViewController::deleteRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const PBItem item = itemAt(row);
    manager.deleteItem(item);
    // The item is deleted first, then the other lists are told, then the panel reloads.
    NotificationCenter::defaultCenter().post(NotificationName::historyItemDidDeleteFromHUD, item);
    reloadAfterDelete(row);
}

void PBHUDViewController::reloadAfterDelete(int row)
{
    // The quick-selection refresh is asked for only while that setting is on.
    if (TaviSettings::shared().enableQuickSelection()) {
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->requestQuickSelectionRefresh();
    }
    fetch([this, row] {
        if (numberOfRows() > 0)
            historyTableView->selectRow(std::min(row, numberOfRows() - 1));
    });
}

void PBHUDViewController::handleItemDelete(const Notification &notification)
{
    // A delete notification without a payload is ignored.
    if (!NotificationName::historyItemDidDelete.payload(notification))
        return;
    // A clear announces each item it took: the rows are read again once the announcements pause.
    m_stale = true;
    ++m_deletesAnnounced;
    // Only one timer chain runs at a time; further announcements only raise the counter.
    if (m_deleteRefreshQueued)
        return;
    m_deleteRefreshQueued = true;
    refreshAfterDeletes(historyTableView->selectedRow());
}

void PBHUDViewController::refreshAfterDeletes(int selected)
{
    const quint64 seen = m_deletesAnnounced;
    QTimer::singleShot(kDeleteRefreshDelay, this, [this, selected, seen] {
        // Any announcement during the 20 ms wait restarts the wait, so a burst of deletes leads to
        // one fetch once a full interval passes quietly.
        if (m_deletesAnnounced != seen) {
            refreshAfterDeletes(selected);
            return;
        }
        m_deleteRefreshQueued = false;
        // An empty observer set means viewWillDisappear ran, and no fetch is made.
        if (m_observers.isEmpty())
            return; // closed since
        fetch([this, selected] {
            // The earlier selection is restored, clamped to the new last row, only if there was
            // one.
            if (selected >= 0 && numberOfRows() > 0)
                historyTableView->selectRow(std::min(selected, numberOfRows() - 1));
        });
    });
}

// A paste steps aside while the program is active. Qt reports the user leaving late: a panel shown
// since, not yet focused, was not left; nor one Qt reports active again within moments (focus steps).
void PBHUDViewController::handleAppResignActive()
{
    // Still active means focus moved within the program, and the panel closes at once; otherwise a
    // panel that was never activated stays open, and an activated one closes after 200 ms unless
    // the program is active again or the panel was reopened.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        Q_EMIT closeRequested();
    else if (m_wasActive)
        QTimer::singleShot(200, this, [this, opening = m_openings] {
            if (opening == m_openings && QGuiApplication::applicationState() != Qt::ApplicationActive)
                Q_EMIT closeRequested();
        });
}

bool PBHUDViewController::event(QEvent *event)
{
    // Stays true once the window has been activated; viewWillAppear resets it on each opening.
    m_wasActive = m_wasActive || event->type() == QEvent::WindowActivate; // passed on by the window
    return QWidget::event(event);
}

// --- Buttons and the search field

void PBHUDViewController::closeAction()
{
    track("PBHUD_CloseByCross");
    // The tip is shown only on the first close by the button; the flag is set afterwards, so later
    // closes skip it.
    if (TaviSettings::shared().hasShownPBHUDCloseTip()) {
        Q_EMIT closeRequested();
        return;
    }
    showAlert(L("PBHUD.Close.Tip"), QString(), L("Note.Alert.confirm"), std::nullopt, nullptr,
              AlertStyle::informational);
    Q_EMIT closeRequested();
    TaviSettings::shared().setHasShownPBHUDCloseTip(true);
}

void PBHUDViewController::clearAction()
{
    searchInput->clear();
    // clear() does not emit textEdited, so the reload is run directly, without the debounce.
    searchAndReload();
}

void PBHUDViewController::controlTextDidChange()
{
    // Debounced: edits less than 100 ms apart lead to a single search.
    if (changeHandleFunc)
        changeHandleFunc();
}

void PBHUDViewController::controlTextDidBeginEditing() { track("PBHUD_UsingSearch"); }

// --- Drag out

void PBHUDViewController::startDrag(int row)
{
    // A drag from a row that is no longer in range does nothing.
    if (row < 0 || row >= numberOfRows())
        return;
    const PBItem item = itemAt(row);
    DragOut::start(this, manager, {item}, item.primaryCategory());
}
