/*
 * Holds the color bar's rows, one CategoryCellView per category from the category manager, and
 * forwards most behaviour to collaborators built in the constructor: the layout, the hover, the
 * row drag, the row menu, the list opener and the key handler. reloadData is the central refresh:
 * it copies the categories, grows or shrinks the row list to match, reconfigures every row and
 * lays them out again, and many notifications end there. Start-up runs viewDidLoad, then
 * viewWillAppear, then viewDidAppear. Observers and deferred tasks hold a QPointer, so none of
 * them runs on a destroyed controller. A reload asked for while the pointer is over the bar waits
 * until the hover reports that the pointer has left.
 */
#include "colorbar/MainViewController.h"

#include "capture/TaviPBManager.h"
#include "colorbar/AddButtonView.h"
#include "colorbar/CategoryItemCounts.h"
#include "colorbar/ColorBarKeys.h"
#include "colorbar/PBScreenMonitor.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/PBItem.h"
#include "core/TaviSettings.h"
#include "history/CategoryListViewController.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/DispatchQueue.h"
#include "platform/FullScreenWindows.h"
#include "platform/Log.h"
#include "platform/ShortcutBinder.h"
#include "shell/AppActivation.h"
#include "shell/AppDelegate.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

MainViewController::MainViewController(PBCategoryManager &categories, TaviPBManager &history, PBScreenMonitor &monitor,
                                       QWidget *parent)
    : QWidget(parent),
      m_categoryManager(categories),
      m_history(history),
      m_settings(TaviSettings::shared()),
      m_mouseMonitor(monitor)
{
    setObjectName(QStringLiteral("MainViewController"));
    setAcceptDrops(true);
    setMouseTracking(true);
    m_addButton = new AddButtonView(*this, monitor);
    m_itemCounts = new CategoryItemCounts(history, this);
    m_itemCounts->setHeld(true); // until the bar has appeared
    // Counts arrive by category id; only the rows whose category carries that id redraw, and rows
    // without a category are skipped.
    connect(m_itemCounts, &CategoryItemCounts::countChanged, this, [this](const QString &id) {
        for (CategoryCellView *row : m_rows) {
            if (row->category() && row->category()->id() == id)
                row->itemCountChanged();
        }
    });
    // The layout, hover and list opener keep references to m_categories and m_rows, so they see
    // every later reload without being told; both members are declared before these collaborators
    // and so are destroyed after them.
    m_layout = std::make_unique<ColorBarLayout>(*this, m_categories, m_rows, *m_addButton, monitor);
    // This callback runs the reload that remoteDataChanged postponed while the pointer was inside,
    // clearing the flag first so it runs once.
    m_hover = std::make_unique<ColorBarHover>(*this, *m_layout, m_rows, m_settings, [this] {
        if (m_pendingReload) {
            m_pendingReload = false;
            reloadData();
        }
    });
    m_rowDrag = std::make_unique<ColorBarRowDrag>(*this, m_rows, categories, history);
    m_rowMenu = std::make_unique<ColorBarRowMenu>(*this, categories, history, m_settings, monitor);
    m_listOpener = std::make_unique<ColorBarListOpener>(*this, m_categories, categories, monitor);
    m_keys = new ColorBarKeys(*this, *m_hover, m_rows, *m_addButton, history.workspace());
}

MainViewController::~MainViewController()
{
    // Pointer watching and the observers stop first, so no callback reaches the controller while
    // its parts are torn down.
    m_hover->watchForPointer(false);
    m_observers.clear();
    // An open list window keeps its delegate pointer; it is cleared only when it still names this
    // bar, so the window cannot call a destroyed one.
    if (CategoryWindowController *list = existingCategoryWindowController(); list && list->delegate == this)
        list->delegate = nullptr;
    // The row menu is released here, before the rows are deleted; the other collaborators are
    // destroyed only after the body, in reverse declaration order.
    m_rowMenu.reset();
    // The rows go before the collaborators they call, out of the list those walk.
    qDeleteAll(std::exchange(m_rows, {}));
}

void MainViewController::viewDidLoad()
{
    // A second call returns at once; otherwise the hot keys and observers would be bound twice.
    if (m_loaded)
        return;
    m_loaded = true;
    bindCategoryShortcuts();
    observeNotifications();
    // The monitor asks the bar's screen through this. The QPointer makes it answer null once the
    // controller is gone, and the window-handle check makes it answer null before the native
    // window exists.
    m_mouseMonitor.barScreen = [self = QPointer<MainViewController>(this)]() -> QScreen * {
        return self && self->barWindow()->windowHandle() ? self->barWindow()->screen() : nullptr;
    };
    m_hover->watchBarWindow();
    // updateBarSize also reloads the rows, so this is the table's first fill.
    updateBarSize();
    updateBarCorners();
}

void MainViewController::viewWillAppear()
{
    updateBarSize();
    placeSideBarOnScreen();
}

void MainViewController::viewDidAppear()
{
    m_hover->watchBarWindow();
    // The monitor takes the screen of the window's frame now that the window is mapped.
    m_mouseMonitor.updateCurrentScreen(barWindow()->frameGeometry());
    scheduleHideTimer();
    updateBarSize();
    placeSideBarOnScreen();
    followFullScreenWindows();
    // Releases the hold set in the constructor, so counting starts only once the bar is visible.
    m_itemCounts->setHeld(false);
}

// --- Rows

void MainViewController::reloadData()
{
    // Rows are reused: only the surplus is deleted and only the shortfall created, then every row
    // is configured again. For example, 5 rows for 3 categories delete rows 4 and 3, and rows 0 to
    // 2 take the new categories.
    m_categories = m_categoryManager.categories();
    m_itemCounts->setCategories(m_categories);
    while (m_rows.size() > size_t(m_categories.size())) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < size_t(m_categories.size())) {
        auto *row = new CategoryCellView(*this, this);
        row->setObjectName(QStringLiteral("CategoryCellView"));
        m_rows.push_back(row);
    }
    for (int i = 0; i < numberOfRows(); ++i)
        m_rows[size_t(i)]->configure(m_categories.at(i));
    // A selection past the new end is cleared; for example, row 4 after the list shrinks to 3 rows
    // becomes -1.
    if (!isValidRow(m_selectedRow))
        m_selectedRow = -1;
    m_layout->layoutRows();
    m_keys->rowsChanged();
}

std::optional<PBCategory> MainViewController::categoryAt(int row) const
{
    if (!isValidRow(row))
        return std::nullopt;
    return m_categories.at(row);
}

CategoryCellView *MainViewController::rowView(int row) const
{
    // Bounds the index by both the category count and the row list, so a mismatch gives null
    // instead of an out-of-range read.
    return isValidRow(row) && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

void MainViewController::selectRow(int row) { m_selectedRow = isValidRow(row) ? row : -1; }

std::optional<int> MainViewController::rowAt(const QPoint &position) const
{
    // Invisible rows are skipped, since hidden categories take no room; the first visible row
    // whose geometry contains the point wins.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows[size_t(i)]->isVisible() && m_rows[size_t(i)]->geometry().contains(position))
            return i;
    }
    return std::nullopt;
}

QRect MainViewController::addButtonGeometry() const { return m_addButton->geometry(); }

void MainViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layout->layoutRows();
}

// Painting draws only the drop indicator of a row drag; the rows paint themselves.
void MainViewController::paintEvent(QPaintEvent *) { m_rowDrag->paintIndicator(); }

// --- The keyboard

bool MainViewController::takeKeyboard() { return m_keys->takeKeyboard(); }

bool MainViewController::hasKeyboard() const { return m_keys->hasKeyboard(); }

void MainViewController::keyPressEvent(QKeyEvent *event)
{
    // The key handler consumes the keys it handles; the rest go to QWidget, which ignores them so
    // they reach the parent.
    if (m_keys->keyPressed(event))
        return;
    QWidget::keyPressEvent(event);
}

// --- Layout

void MainViewController::updateBarSize()
{
    // Reloads first so the layout works on the current rows, then applies the current metrics'
    // width and lays out again.
    reloadData();
    m_layout->setWindowWidth(ColorBarMetrics::current().barWidth);
    m_layout->layoutRows();
}

void MainViewController::updateBarCorners()
{
    m_addButton->update();
    m_layout->updateShape();
}

// --- Lists

void MainViewController::handleCategoryEdited(bool isNew)
{
    // Every edit schedules a history save. A new category adds a row, so the bar is resized and
    // placed again before the announcement; an edited one only needs its rows refreshed.
    m_history.saveScheduler().schedule();
    if (isNew) {
        updateBarSize();
        placeSideBarOnScreen();
        reloadData();
        NotificationCenter::defaultCenter().post(NotificationName::colorBarCategoryChanged);
    } else {
        reloadData();
    }
}

void MainViewController::announceCategoryEdited(MainViewController *bar, bool isNew)
{
    // Without a bar, only a new category is announced; an edit of an existing one has nothing to
    // refresh.
    if (bar)
        bar->handleCategoryEdited(isNew);
    else if (isNew)
        NotificationCenter::defaultCenter().post(NotificationName::colorBarCategoryChanged);
}

// --- Auto-hide and hover

void MainViewController::collapsePanel() { m_hover->collapsePanel(); }

void MainViewController::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Enter and leave both pass the global cursor position, so the hover decides inside or outside
    // from where the pointer is, not from which event came.
    m_hover->followPointer(QCursor::pos());
}

void MainViewController::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover->followPointer(QCursor::pos());
}

void MainViewController::pointerCrossedTab() { m_hover->followPointer(QCursor::pos()); }

bool MainViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The hover sees each watched event but consumes none; the base class decides the return
    // value.
    m_hover->windowEvent(watched, event);
    return QWidget::eventFilter(watched, event);
}

// --- Hot keys

void MainViewController::bindCategoryShortcuts()
{
    ShortcutBinder &binder = ShortcutBinder::shared();
    const QPointer<MainViewController> self(this);
    // Each bound action goes through a QPointer, so a hot key pressed after the controller is
    // destroyed does nothing.
    const auto bind = [&](const QString &key, void (MainViewController::*action)()) {
        binder.bindShortcut(key, [self, action] {
            if (self)
                (self.data()->*action)();
        });
    };
    bind(kActiveColorBarShortcutKey, &MainViewController::toggleSideBarPanel);
    bind(kShowPreviousCategoryShortcutKey, &MainViewController::selectPreviousCategory);
    bind(kShowNextCategoryShortcutKey, &MainViewController::selectNextCategory);
    // Ctrl+Shift+A belongs to browsers and editors: the list opens with Shift+Super+A.
    binder.retireDefault(kShowCategoryAllShortcutKey, Shortcut(0, Shortcut::kControl | Shortcut::kShift));
    binder.registerDefaultShortcuts(
        {{kShowCategoryAllShortcutKey, Shortcut(0, Shortcut::kShift | Shortcut::kCommand)}});
    bind(kShowCategoryAllShortcutKey, &MainViewController::selectAllCategory);
}

// --- New items and remote changes

void MainViewController::handleDidAddNewItem(const Notification &notification)
{
    const std::optional<NotificationPayload::ItemChanges> changes =
        NotificationName::historyDidAddNewItem.payload(notification);
    // Nothing flashes when the notification carries no item changes, when animation is off, or
    // while the bar is hidden.
    if (!changes)
        return;
    if (!m_settings.animateWhenAddItem() || m_hover->panelIsHidden())
        return;
    // Each row flashes once for the copy, however many of its items it holds.
    QList<PBDefaultCategory> kinds; // a few kinds at most
    for (const PBItem &item : std::as_const(changes->items)) {
        const std::optional<PBCategory> primary = item.primaryCategory();
        if (primary && !kinds.contains(primary->type()))
            kinds.append(primary->type());
    }
    for (PBDefaultCategory kind : std::as_const(kinds)) {
        // A kind maps to the first category of that type; kinds with no category on the bar are
        // skipped.
        const auto found = std::find_if(m_categories.cbegin(), m_categories.cend(),
                                        [&](const PBCategory &c) { return c.type() == kind; });
        if (found == m_categories.cend())
            continue;
        const int row = int(found - m_categories.cbegin());
        // The flash is posted with the row index, and rowView checks it again when the task runs,
        // so a row lost to a reload in between is skipped.
        MainQueue::async([self = QPointer<MainViewController>(this), row] {
            if (self)
                self->flashCategoryRow(row);
        });
    }
}

void MainViewController::flashCategoryRow(int row)
{
    if (CategoryCellView *view = rowView(row))
        view->showNewItemFlash();
}

void MainViewController::remoteDataChanged()
{
    // Rows are not rebuilt under the pointer; the change is applied when it leaves.
    if (m_hover->isPointerInside()) {
        m_pendingReload = true;
        return;
    }
    // Checked again when the posted task runs, because the pointer may have entered in between; in
    // that case the reload again waits for the hover callback.
    MainQueue::async([self = QPointer<MainViewController>(this)] {
        if (!self)
            return;
        if (self->m_hover->isPointerInside())
            self->m_pendingReload = true;
        else
            self->reloadData();
    });
}

void MainViewController::observeNotifications()
{
    const QPointer<MainViewController> self(this);
    // Each observer holds a QPointer and drops the notification once the controller is gone;
    // m_observers is also cleared in the destructor.
    const auto observe = [&](const auto &topic,
                             std::function<void(MainViewController &, const Notification &)> handler) {
        m_observers.observe(topic, [self, handler](const Notification &notification) {
            if (self)
                handler(*self, notification);
        });
    };
    observe(NotificationName::activeScreenDidChange, [](MainViewController &bar, const Notification &) {
        bar.showPanel();
        bar.followFullScreenWindows();
    });
    // The screen option or the chosen screen changed in the preferences: the bar goes to the screen
    // they now name.
    observe(NotificationName::colorBarScreenOptionChanged, [](MainViewController &bar, const Notification &) {
        bar.placeSideBarOnScreen();
        bar.followFullScreenWindows();
    });
    observe(NotificationName::colorBarShowWhenEnteredFullscreen, [](MainViewController &bar, const Notification &n) {
        if (NotificationName::colorBarShowWhenEnteredFullscreen.payload(n))
            bar.followFullScreenWindows();
    });
    connect(&FullScreenWindows::shared(), &FullScreenWindows::changed, this, [this] { followFullScreenWindows(); });
    observe(NotificationName::categorySettingsUpdated,
            [](MainViewController &bar, const Notification &) { bar.reloadData(); });
    observe(NotificationName::colorBarAutoHideSwitch, [](MainViewController &bar, const Notification &n) {
        if (NotificationName::colorBarAutoHideSwitch.payload(n))
            bar.showPanel();
    });
    observe(NotificationName::colorBarShowWhenMouseEntered, [](MainViewController &bar, const Notification &n) {
        const std::optional<bool> shown = NotificationName::colorBarShowWhenMouseEntered.payload(n);
        if (!shown)
            return;
        // Turning the option on resizes the bar. Turning it off stops pointer watching only when
        // auto-hide is on and the bar is hidden. A missing payload does nothing.
        if (*shown)
            bar.updateBarSize();
        else if (bar.m_settings.needAutoHideColorBar() && bar.m_hover->panelIsHidden())
            bar.m_hover->watchForPointer(false);
    });
    observe(NotificationName::colorBarDelayChanged, [](MainViewController &bar, const Notification &n) {
        if (!NotificationName::colorBarDelayChanged.payload(n))
            return;
        // The running hide timer is stopped before rescheduling, so the new delay takes effect.
        bar.m_hover->stopHideTimer();
        bar.scheduleHideTimer();
    });
    observe(NotificationName::colorBarAppearanceChanged, [](MainViewController &bar, const Notification &) {
        bar.updateBarCorners();
        bar.reloadData();
    });
    // A new edge or size moves the bar from under the pointer: no row stays open for a pointer
    // that is no longer on it.
    const auto relayout = [](MainViewController &bar) {
        bar.m_hover->barWillMoveUnderThePointer();
        bar.showPanel();
        bar.updateBarCorners();
        bar.reloadData();
        bar.m_hover->barDidMoveUnderThePointer();
    };
    observe(NotificationName::colorBarSizeChanged, [relayout](MainViewController &bar, const Notification &n) {
        if (NotificationName::colorBarSizeChanged.payload(n))
            relayout(bar);
    });
    observe(NotificationName::colorBarPositionChanged, [relayout](MainViewController &bar, const Notification &n) {
        if (NotificationName::colorBarPositionChanged.payload(n))
            relayout(bar);
    });
    // A category hidden or shown again elsewhere (the preferences' category pane).
    observe(NotificationName::categoryHideChanged, [](MainViewController &bar, const Notification &) {
        bar.updateBarSize();
        bar.placeSideBarOnScreen();
        bar.reloadData();
    });
    observe(NotificationName::colorBarMouseEntered,
            [](MainViewController &bar, const Notification &) { bar.m_hover->stopCollapseTimer(); });
    observe(NotificationName::colorBarMouseExited,
            [](MainViewController &bar, const Notification &) { bar.scheduleCollapseTimer(); });
    observe(NotificationName::categoryActiveStatusChanged,
            [](MainViewController &bar, const Notification &) { bar.reloadData(); });
    observe(NotificationName::didChangedPasteEnableState, [](MainViewController &bar, const Notification &) {
        for (CategoryCellView *row : bar.m_rows)
            row->captureStateChanged();
    });
    observe(NotificationName::remoteDataChanged,
            [](MainViewController &bar, const Notification &) { bar.remoteDataChanged(); });
    observe(NotificationName::historyDidAddNewItem,
            [](MainViewController &bar, const Notification &n) { bar.handleDidAddNewItem(n); });
    observe(AppActivation::kWillResignActive,
            [](MainViewController &bar, const Notification &) { bar.remoteDataChanged(); });
    m_observers.observe(
        CloudKeyValueStore::kDidChangeExternally,
        [self](const CloudKeyValueStore::ExternalChange &change) {
            const QStringList &keys = change.changedKeys;
            // Only the first changed key is compared, so the reload runs when activeCategoryID
            // leads the list of changed keys.
            if (self && !keys.isEmpty() && keys.first() == QLatin1String("activeCategoryID"))
                self->remoteDataChanged();
        },
        &CloudKeyValueStore::shared());
    // The cast fails when there is no GUI application, and then these hooks are skipped.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                remoteDataChanged();
        });
        // Geometry changes of any screen place the bar again; screens added later get the same
        // watch and an immediate placement.
        const auto watch = [this](QScreen *screen) {
            connect(screen, &QScreen::geometryChanged, this, [this] { placeSideBarOnScreen(); });
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { placeSideBarOnScreen(); });
        };
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
        connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
            watch(screen);
            placeSideBarOnScreen();
        });
        connect(app, &QGuiApplication::screenRemoved, this,
                [this] { QTimer::singleShot(0, this, [this] { placeSideBarOnScreen(); }); });
    }
}

// --- Row menu

void MainViewController::rowMenuRequested(CategoryCellView *row, const QPoint &globalPosition)
{
    // A row that is not in the list is ignored; the menu is built for the row's index.
    const auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it == m_rows.end())
        return;
    if (QMenu *menu = rowMenu(int(it - m_rows.begin())))
        menu->popup(globalPosition);
}

// --- The add button

void MainViewController::addButtonPressed(const QPoint &) { m_addButton->press(); }

void MainViewController::mouseDragged(const QPoint &globalPosition) { m_addButton->dragTo(globalPosition); }

void MainViewController::addButtonReleased(const QPoint &globalPosition)
{
    // The edit window opens only when release returns true and the bar is not hidden.
    if (m_addButton->release(globalPosition) && !m_hover->panelIsHidden())
        categoryColorPickWindowController()->present();
}

bool MainViewController::isAddButtonPressed() const { return m_addButton->isPressed(); }

bool MainViewController::isDraggingBar() const { return m_addButton->isDraggingBar(); }

void MainViewController::addButtonMenuRequested(const QPoint &globalPosition)
{
    // Nothing pops up when there is no application delegate or it has no status bar menu.
    if (AppDelegate *delegate = AppDelegate::shared(); delegate && delegate->statusBarMenu)
        delegate->statusBarMenu->popup(globalPosition);
}

// --- Clicks and drags of rows

QString MainViewController::activeCategoryId() const { return m_settings.activeCategoryID(); }

bool MainViewController::isCapturePaused() const { return m_history.isPaused(); }

std::optional<qsizetype> MainViewController::knownItemCount(const PBCategory &category) const
{
    return m_itemCounts->count(category.id());
}

void MainViewController::rowClicked(CategoryCellView *row)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it != m_rows.end())
        tableViewDidClickRow(int(it - m_rows.begin()));
}

void MainViewController::rowDragStarted(CategoryCellView *row)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), row);
    // A row not in the list, or one without a category, cannot start a drag.
    if (it == m_rows.end() || !row->category())
        return;
    m_rowDrag->start(row, int(it - m_rows.begin()));
}

void MainViewController::dragEnterEvent(QDragEnterEvent *event) { m_rowDrag->dragEnter(event); }

void MainViewController::dragMoveEvent(QDragMoveEvent *event) { m_rowDrag->dragMove(event); }

void MainViewController::dragLeaveEvent(QDragLeaveEvent *) { m_rowDrag->dragLeave(); }

void MainViewController::dropEvent(QDropEvent *event) { m_rowDrag->drop(event); }
