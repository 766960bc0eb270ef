/*
 * Builds the status menu once with its fixed entries, then at each opening drops the item entries
 * of the last opening and inserts up to nine new ones above the first separator. Each item entry
 * is tagged 100 plus its index in lastItems and keyed by a digit with the quick-selection
 * modifier. An open menu does not run its entries' shortcuts, so an event filter matches key
 * presses against those entries and triggers the match. Choosing an item entry turns its tag back
 * into an index in lastItems, so lastItems must stay the list read at the last opening. Fixed
 * entries call into the delegate, the shell seams, the maker's service or the desktop opener.
 */
#include "shell/TaviMenuBarController.h"

#include "capture/ItemTitle.h"
#include "capture/PBItemRecordConversion.h"
#include "capture/TaviPBManager.h"
#include "controls/DesktopOpening.h"
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ShortcutBinder.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "shell/AutoLaunchHintWindowController.h"
#include "shell/MakerService.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "shell/ShellSeams.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace {

// The log context shared by the start and end messages of each opening.
const char *const kOpening = "menuNeedsUpdate(_:)";

// The menu shows the key in the program's own words ("Super", never the toolkit's "Meta"): the
// text after a tab is what a menu shows as the entry's key.
void setEntryKey(QAction *entry, const QString &title, const Shortcut &shortcut)
{
    // The key sequence is what makes the entry answer the key. The tab and the display text only
    // show the key, so a title and its shortcut read as the title, a tab, then the shortcut's own
    // display text.
    entry->setShortcut(shortcut.keySequence());
    entry->setText(title + QLatin1Char('\t') + shortcut.displayText());
}

} // namespace

TaviMenuBarController::TaviMenuBarController(AppDelegate &delegate, QObject *parent)
    : QObject(parent),
      m_delegate(delegate),
      m_seams(ShellSeams::shared()),
      m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("statusBarMenu"));
    m_menu->setWindowTitle(QStringLiteral("TaviPaste Menu"));
    // This separator is the menu's first action once stale item entries are removed, and item
    // entries are inserted before it, so items always sit above the fixed entries.
    m_menu->addSeparator();
    // Kept so the pause action can flip its text between pause and resume.
    pauseBtnItem = addFixedEntry("StatusBarMenu.Pause.title", &TaviMenuBarController::pasueItemAction);
    clearAllMenuItem = addFixedEntry("StatusBarMenu.ClearAll.title", &TaviMenuBarController::clearAllItemAction);
    m_menu->addSeparator();
    colorBarMenuItem = addFixedEntry("StatusBarMenu.ColorBar.title", &TaviMenuBarController::colorBarItemAction);
    addFixedEntry("StatusBarMenu.Preferences.title", &TaviMenuBarController::preferencesItemAction);
    checkUpdateMenuItem = addFixedEntry("StatusBarMenu.CheckUpdate.title", &TaviMenuBarController::checkUpdateAction);
    addFixedEntry("StatusBarMenu.Help.title", &TaviMenuBarController::showHelpAction);
    contactMenuItem = addFixedEntry("StatusBarMenu.Contact.title", &TaviMenuBarController::contactUsItemAction);
    feedbackMenuItem = addFixedEntry("StatusBarMenu.Feedback.title", &TaviMenuBarController::feedbackItemAction);
    moreToolsMenuItem = addFixedEntry("StatusBarMenu.MoreTools.title", &TaviMenuBarController::moreToolsItemAction);
    addFixedEntry("StatusBarMenu.About.title", &TaviMenuBarController::aboutItemAction);
    m_menu->addSeparator();
    addFixedEntry("StatusBarMenu.Quit.title", &TaviMenuBarController::quitItemAction);
    // updateServiceEntries, on the next line, overrides this by whether the maker's service is
    // configured.
    checkUpdateMenuItem->setVisible(true);
    updateServiceEntries();

    // The filter takes the digit keys while the menu is open; see eventFilter.
    m_menu->installEventFilter(this);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TaviMenuBarController::menuNeedsUpdate);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &TaviMenuBarController::menuDidClose);
}

TaviMenuBarController::~TaviMenuBarController() { delete autoLaunchHintWC; }

QAction *TaviMenuBarController::addFixedEntry(const char *titleKey, void (TaviMenuBarController::*action)())
{
    // The object name is the untranslated key, which stays the same whatever language the title is
    // shown in.
    QAction *entry = m_menu->addAction(L(titleKey));
    entry->setObjectName(QString::fromLatin1(titleKey));
    connect(entry, &QAction::triggered, this, action);
    return entry;
}

// Fixed entries hold no data, and an empty QVariant converts to 0, so they read 0, as a null entry
// does; item entries read 100 or more.
int TaviMenuBarController::tag(const QAction *entry) { return entry ? entry->data().toInt() : 0; }

void TaviMenuBarController::updateServiceEntries()
{
    const bool hasService = MakerService::isConfigured();
    checkUpdateMenuItem->setVisible(hasService);
    contactMenuItem->setVisible(hasService);
    moreToolsMenuItem->setVisible(hasService);
    // Feedback needs the service and at least one recipient address.
    feedbackMenuItem->setVisible(hasService && !MakerService::feedbackRecipients().isEmpty());
}

void TaviMenuBarController::menuNeedsUpdate()
{
    LOG_DEBUG(kOpening, QStringLiteral("--> Start Open Menubar"));
    updateServiceEntries();
    // Shown only when a focus function is plugged into the seams; colorBarItemAction does nothing
    // without one.
    colorBarMenuItem->setVisible(bool(m_seams.focusColorBar));
    // Read at each opening, because the clear-all binding can change between openings; an unbound
    // key leaves the entry's last text.
    if (const std::optional<Shortcut> clearAll = ShortcutBinder::shared().shortcut(AppDelegate::kClearAllShortcutKey))
        setEntryKey(clearAllMenuItem, L("StatusBarMenu.ClearAll.title"), *clearAll);

    // actions() returns a list by value, so removing and deleting entries while looping over it
    // leaves the loop's list intact.
    for (QAction *entry : m_menu->actions()) {
        if (tag(entry) >= kItemTagBase) {
            m_menu->removeAction(entry);
            delete entry;
        }
    }
    // Nine digit keys exist, whatever the capacity setting holds.
    const int capacity = std::clamp(TaviSettings::shared().menuHistoryCapacity(), 0, kMaximumItems);
    // The list's page read (pinned first, then newest), as the digit keys read it: rebuilding the
    // store's lists would count the whole history while the menu opens.
    lastItems =
        capacity > 0 ? m_delegate.pbManager.getItemsPage(TaviPBManager::ListQuery{}, 0, capacity) : QList<PBItem>();
    // With no items the global digit keys stay registered, since no menu entry would compete with
    // them.
    if (!lastItems.isEmpty()) {
        // The global digit keys would take the menu's own keys while it shows.
        m_delegate.unregisterQuickSelectionShortcuts();
        const quint32 modifier = AppDelegate::quickSelectionModifier();
        // The first action, the separator at this point. value(0) gives null on an empty list, and
        // insertAction with null appends.
        QAction *before = m_menu->actions().value(0);
        // The second bound keeps i inside kDigitKeyCodes even if the page returns more items than
        // asked for.
        for (qsizetype i = 0; i < lastItems.size() && i < kMaximumItems; ++i) {
            const PBItem &item = lastItems.at(i);
            // A skipped item keeps its index, so the entries that follow still carry the tag and
            // digit key of their own position in lastItems.
            if (!item.dataProvider())
                continue;
            auto *entry = new QAction(m_menu.get());
            // For example, the third item (i = 2) gets the tag 102, and pasteItem subtracts 100 to
            // read lastItems[2] again.
            entry->setData(kItemTagBase + int(i));
            setEntryKey(entry, menuTitle(itemTitle(item, kMaximumTitleLength)),
                        Shortcut(AppDelegate::kDigitKeyCodes[i], modifier));
            // Without this, the key text after the tab is hidden in a context menu.
            entry->setShortcutVisibleInContextMenu(true);
            // The entry is a child of the menu and is deleted at the next opening, and its
            // connection goes with it.
            connect(entry, &QAction::triggered, this, [this, entry] { pasteItem(entry); });
            m_menu->insertAction(before, entry);
        }
    }
    LOG_DEBUG(kOpening, QStringLiteral("<-- Did Open Menubar"));
}

bool TaviMenuBarController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_menu.get() || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped so that a digit typed on the keypad matches the same sequence as
    // one on the main row.
    const QKeySequence pressed(QKeyCombination(press->modifiers() & ~Qt::KeypadModifier, Qt::Key(press->key())));
    for (QAction *entry : m_menu->actions()) {
        if (tag(entry) >= kItemTagBase && entry->shortcut() == pressed) {
            // The menu closes first, as a click would close it. Returning true keeps the key from
            // the menu's own handling.
            m_menu->hide();
            entry->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// When quick selection is off there are no global digit keys to bring back.
void TaviMenuBarController::menuDidClose()
{
    if (TaviSettings::shared().enableQuickSelection())
        m_delegate.requestQuickSelectionRefresh();
}

// For example, "A&B" becomes "A&&B", which the menu shows as "A&B" with no underlined letter.
QString TaviMenuBarController::menuTitle(const QString &title)
{
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

void TaviMenuBarController::pasteItem(QAction *entry)
{
    // Fixed entries give 0 - 100 = -100, and a tag past the current list is stale; both are
    // dropped.
    const int index = tag(entry) - kItemTagBase;
    if (index < 0 || index >= lastItems.size())
        return;
    m_delegate.pasteItem(lastItems.at(index));
    if (SearchHUDIntroWindowController *tip = m_delegate.searchTipWC())
        tip->showIfNeeded();
}

// --- Fixed entries

void TaviMenuBarController::preferencesItemAction()
{
    // Every seam may be left unset, and an unset seam makes its entry do nothing.
    if (auto &show = m_seams.showPreferencesWindow)
        show();
}

void TaviMenuBarController::colorBarItemAction()
{
    if (auto &focus = m_seams.focusColorBar)
        focus();
}

void TaviMenuBarController::clearAllItemAction() { m_delegate.showClearAllAlert(); }

void TaviMenuBarController::checkUpdateAction()
{
    Analytics::trackEvent(QStringLiteral("Update_Action"), {{QStringLiteral("action"), QStringLiteral("checkUpdate")}});
    auto &check = m_seams.checkUpdate;
    // With no update checker, the user still gets an answer: the "Error" alert of
    // showUpdateResult.
    if (!check) {
        showUpdateResult(false, QString());
        return;
    }
    // The check answers later, so the callback checks the QPointer before touching a controller
    // that may already be destroyed.
    const QPointer<TaviMenuBarController> self(this);
    check([self](bool hasUpdate, const std::optional<QString> &text) {
        if (self)
            self->showUpdateResult(hasUpdate, text.value_or(QString()));
    });
}

void TaviMenuBarController::showUpdateResult(bool hasUpdate, const QString &text)
{
    if (!hasUpdate) {
        // An empty text, including a failed check with no message, shows as "Error".
        showAlert(text.isEmpty() ? QStringLiteral("Error") : text, QString(), QStringLiteral("OK"), std::nullopt,
                  nullptr, AlertStyle::informational);
        return;
    }
    // The page still goes through openExternalURL, which refuses anything but http, https and
    // mailto.
    if (auto &page = m_seams.downloadPageURL)
        openExternalURL(page());
}

void TaviMenuBarController::showHelpAction() { m_delegate.showWelcomeWindow(); }

void TaviMenuBarController::contactUsItemAction() { openExternalURL(MakerService::supportURL()); }

void TaviMenuBarController::moreToolsItemAction()
{
    Analytics::trackEvent(QStringLiteral("ClickMoreTools"), {{QStringLiteral("Source"), QStringLiteral("menu")}});
    openExternalURL(MakerService::websiteURL());
}

void TaviMenuBarController::feedbackItemAction()
{
    const QStringList recipients = MakerService::feedbackRecipients();
    if (recipients.isEmpty()) {
        LOG_INFO("feedbackItemAction(_:)", QStringLiteral("No support address is configured: no feedback mail"));
        return;
    }
    openExternalURL(
        feedbackMailURL(recipients, QStringLiteral("Feedback of TaviPaste"), MakerService::feedbackMailBody()));
}

// "@" stays literal in each address, and addresses are joined with commas. For example, "a b@x"
// becomes "a%20b@x" and the subject becomes "Feedback%20of%20TaviPaste". In strict mode a
// malformed encoding yields an invalid URL, which openExternalURL then refuses.
QUrl TaviMenuBarController::feedbackMailURL(const QStringList &recipients, const QString &subject, const QString &body)
{
    QByteArrayList to;
    for (const QString &recipient : recipients)
        to.append(QUrl::toPercentEncoding(recipient, "@"));
    const QByteArray encoded = "mailto:" + to.join(',') + "?subject=" + QUrl::toPercentEncoding(subject)
                               + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

bool TaviMenuBarController::openExternalURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool allowed =
        url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    // An empty address and a refused scheme log different messages but both return false.
    if (!allowed) {
        LOG_WARNING("openExternalURL(_:)",
                    url.isEmpty() ? QStringLiteral("No address to open")
                                  : QStringLiteral("Refused to open an address of scheme \"%1\"").arg(scheme));
        return false;
    }
    // mailto goes to the mail client; http and https go to the browser.
    DesktopOpening::open(url, scheme == QLatin1String("mailto") ? DesktopOpening::Kind::mail
                                                                : DesktopOpening::Kind::webPage);
    return true;
}

void TaviMenuBarController::aboutItemAction() { m_delegate.aboutMenuItemAction(); }

void TaviMenuBarController::pasueItemAction()
{
    TaviPBManager &manager = m_delegate.pbManager;
    // Toggles capture, then posts the change for any listener before the entry's text is updated.
    manager.setPaused(!manager.isPaused());
    NotificationCenter::defaultCenter().post(NotificationName::didChangedPasteEnableState);
    // The text names what the entry will do next: resume while paused, pause otherwise.
    pauseBtnItem->setText(manager.isPaused() ? L("StatusBarMenu.Resume.title") : L("StatusBarMenu.Pause.title"));
    LOG_INFO("pasueItemAction(_:)",
             manager.isPaused() ? QStringLiteral("Capture paused") : QStringLiteral("Capture resumed"));
}

void TaviMenuBarController::quitItemAction()
{
    const auto &settings = TaviSettings::shared();
    // Quits at once when the hint has been turned off or launch at login is already on; otherwise
    // the hint window asks first.
    if (settings.noAutoLaunchHint() || settings.isAutoLaunch()) {
        m_delegate.terminate();
        return;
    }
    // A hint controller left from an earlier quit is replaced, never stacked.
    delete autoLaunchHintWC;
    autoLaunchHintWC = new AutoLaunchHintWindowController(m_delegate);
    autoLaunchHintWC->present();
}
