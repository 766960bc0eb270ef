/*
 * Drives the shell through its harness to test the global shortcuts, the nine digit keys that pick
 * recent history items, clearing the history, and pasting an item. Each test launches an
 * AppDelegate over a starting history, changes settings, seams or the store, and then checks the
 * harness's fakes: the shortcut registry, the clipboard, the keystroke and sound logs, and the
 * HUD. Alerts are answered through a global responder, and the end of each asynchronous step is
 * awaited with settle or waitUntil. Any observer a test adds is removed before the test asserts on
 * what it saw.
 */
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/store/CoreDataStack.h"
#include "core/TaviSettings.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/ShortcutBinder.h"
#include "platform/Strings.h"
#include "shell/AccessibilityPermissionWindowController.h"
#include "shell/AppActivation.h"
#include "shell/AppDelegate.h"
#include "shell/FeedbackPanel.h"
#include "shell/PasteRoutine.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "shell/ShellSeams.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Numbers digit keys from 1, so digit(1) uses the first entry of kDigitKeyCodes; number must stay
// within 1 to the table's size, and the tests use 1 to 9.
Shortcut digit(int number, quint32 modifier = Shortcut::kCommand)
{
    return Shortcut(AppDelegate::kDigitKeyCodes[number - 1], modifier);
}

// Answers every alert with one fixed response while it lives, keeps the last alert's accessory
// view, and counts the alerts.
class ScopedAlertAnswer {
public:
    explicit ScopedAlertAnswer(ModalResponse response, bool tickNotes = false)
    {
        // The lambda captures this, so the object must outlive every alert shown while it is
        // installed.
        setAlertResponder([this, response, tickNotes](const AlertRequest &request) {
            accessory = request.accessoryView;
            // The notes checkbox is looked up by its object name inside the accessory and set to
            // tickNotes, so a test can choose whether notes are cleared too.
            if (auto *notes = accessory ? accessory->findChild<QAbstractButton *>(QStringLiteral("noteBtn")) : nullptr)
                notes->setChecked(tickNotes);
            ++count;
            return response;
        });
    }
    // Restores an empty responder so later tests do not get this fixed answer.
    ~ScopedAlertAnswer() { setAlertResponder({}); }
    int count = 0;
    QWidget *accessory = nullptr;
};

} // namespace

TEST(GlobalHotKeys, TheDefaultShortcutsAreLiveAfterLaunch)
{
    ShellHarness shell;
    int toggles = 0;
    // The seams are replaced before launch, so pressing a bound shortcut runs these counters and
    // not the real panel or list.
    ShellSeams::shared().toggleQuickPastePanel = [&] { ++toggles; };
    int closes = 0;
    ShellSeams::shared().closeCategoryList = [&] { ++closes; };
    shell.launchWith({});
    // simulatePress returns true only when the chord is registered and its action runs; the two
    // counters then show which action ran.
    EXPECT_TRUE(shell.shortcuts->simulatePress(Shortcut(38, Shortcut::kCommand)));
    EXPECT_TRUE(shell.shortcuts->simulatePress(Shortcut(4, Shortcut::kShift | Shortcut::kCommand)));
    EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(Shortcut(8, Shortcut::kShift | Shortcut::kCommand)));
    // Super+H is the desktop's own hide-window key.
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(Shortcut(4, Shortcut::kCommand)));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(closes, 1);
}

TEST(GlobalHotKeys, AStoredFormerDefaultMovesToTheNewOneAndOtherChoicesStay)
{
    ShellHarness shell;
    ShortcutBinder &binder = ShortcutBinder::shared();
    const QString hideList = AppDelegate::kHideCategoryListShortcutKey;
    // A stored Command chord stands in for an older default; it should migrate, and its key should
    // be removed from the defaults so the new default applies.
    Defaults::standard().setValue(hideList, ShortcutBinder::encode(Shortcut(4, Shortcut::kCommand)));
    Defaults::standard().setValue(AppDelegate::kSpotlightShortcutKey,
                                  ShortcutBinder::encode(Shortcut(9, Shortcut::kOption)));
    // Encoding nullopt stores an explicit "no shortcut", which launch must not treat as a missing
    // value.
    Defaults::standard().setValue(AppDelegate::kClearAllShortcutKey, ShortcutBinder::encode(std::nullopt));
    shell.launchWith({});
    EXPECT_EQ(binder.shortcut(hideList), Shortcut(4, Shortcut::kShift | Shortcut::kCommand));
    EXPECT_FALSE(Defaults::standard().value(hideList).isValid());
    EXPECT_EQ(binder.shortcut(AppDelegate::kSpotlightShortcutKey), Shortcut(9, Shortcut::kOption));
    EXPECT_EQ(binder.shortcut(AppDelegate::kClearAllShortcutKey), std::nullopt); // removed by the user, stays removed
    EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(Shortcut(4, Shortcut::kShift | Shortcut::kCommand)));
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(Shortcut(4, Shortcut::kCommand)));
}

TEST(GlobalHotKeys, AChordAnotherProgramHoldsIsToldOnceNamingEveryRefusedChord)
{
    ShellHarness shell;
    QList<AlertRequest> alerts;
    setAlertResponder([&](const AlertRequest &request) {
        alerts.append(request);
        return ModalResponse::alertFirstButtonReturn;
    });
    const Shortcut clearAll(8, Shortcut::kShift | Shortcut::kCommand);
    const Shortcut panel(38, Shortcut::kCommand);
    // Both chords are marked as held by another program before launch, so registering them fails
    // during launch.
    shell.shortcuts->simulateTakenElsewhere(clearAll);
    shell.shortcuts->simulateTakenElsewhere(panel);
    shell.launchWith({});
    EXPECT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    // settle lets any further alerts arrive, so the size check below proves the refused chords
    // were reported in a single alert.
    shell.settle();
    // The responder is reset before the asserts, so a failed ASSERT cannot leave this lambda,
    // which refers to the local list, installed.
    setAlertResponder({});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().messageText, L("Shortcut.Taken.title"));
    EXPECT_TRUE(alerts.first().informativeText.contains(clearAll.displayText()))
        << alerts.first().informativeText.toStdString();
    EXPECT_TRUE(alerts.first().informativeText.contains(panel.displayText()));
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(clearAll));
    // The other shortcuts work.
    EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(Shortcut(4, Shortcut::kShift | Shortcut::kCommand)));
}

TEST(GlobalHotKeys, ClearAllAsksFirstAndKeepsNotesUnlessTicked)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({QStringLiteral("one"), QStringLiteral("two")});
    {
        // The second button cancels, so both items stay in the history.
        ScopedAlertAnswer answer(ModalResponse::alertSecondButtonReturn);
        delegate.showClearAllAlert();
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(shell.manager->itemCount(), 2);
    }
    shell.manager->addNote(QStringLiteral("note"), QStringLiteral("body"));
    // Two items plus the note make three. With the notes box left unticked, only the note
    // survives, which gives the count of 1 awaited below.
    ScopedAlertAnswer answer(ModalResponse::alertFirstButtonReturn);
    delegate.showClearAllAlert();
    EXPECT_TRUE(waitUntil([&] { return shell.manager->itemCount() == 1; }));
}

TEST(GlobalHotKeys, ClearAllWithTheNotesBoxTickedClearsNotesToo)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({QStringLiteral("one")});
    shell.manager->addNote(QStringLiteral("note"), QStringLiteral("body"));
    // tickNotes is true, so the checkbox in the accessory is ticked and the note is cleared along
    // with the copies.
    ScopedAlertAnswer answer(ModalResponse::alertFirstButtonReturn, true);
    delegate.showClearAllAlert();
    // Without an accessory view, no checkbox could have been ticked, and a count of 0 would prove
    // nothing about notes.
    ASSERT_TRUE(answer.accessory);
    EXPECT_TRUE(waitUntil([&] { return shell.manager->itemCount() == 0; }));
}

TEST(GlobalHotKeys, ClearingThousandsOfFilesNeverHoldsTheInterface)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({});
    QTemporaryDir folder;
    QList<PasteboardItem> files;
    // Two thousand empty real files are copied at once as file URLs, which gives one copy of 2000
    // items.
    for (int i = 0; i < 2000; ++i) {
        const QString path = folder.filePath(QStringLiteral("file %1.txt").arg(i));
        QFile(path).open(QIODevice::WriteOnly);
        PasteboardItem item;
        item.setData(PasteboardType::fileURL, QUrl::fromLocalFile(path).toEncoded());
        files.append(item);
    }
    shell.pasteboard.simulateCopy(files);
    shell.manager->retreivePasteboardInfo();
    shell.settle();
    ASSERT_EQ(shell.manager->itemCount(), 2000);
    // The items are written to the store first, so the clear has stored rows to delete.
    ASSERT_TRUE(shell.manager->saveNow());

    // The longest the event loop waits between two turns while the history is cleared.
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    // Each tick records the time since the previous tick, so longestGap ends up as the longest the
    // event loop went without a turn.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ScopedAlertAnswer answer(ModalResponse::alertFirstButtonReturn);
    // The clear's end is awaited through its announcement: counting on this thread while the
    // clear holds the store would measure the test's own wait.
    bool cleared = false;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationName::historyItemsDidClear,
                                                                       [&](const Notification &) { cleared = true; });
    ticker.start(5);
    sinceTick.start();
    QElapsedTimer action;
    action.start();
    delegate.showClearAllAlert();
    const qint64 actionMs = action.elapsed();
    // The ticker cannot fire while showClearAllAlert runs on this thread, so the call's own
    // duration is folded into the gap here.
    longestGap = std::max(longestGap, sinceTick.restart());
    const bool announced = waitUntil([&] { return cleared; }, 60000);
    // The observer is removed before the ASSERT, so a failure cannot leave a callback that writes
    // to the destroyed local flag.
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(announced);
    ticker.stop();
    EXPECT_EQ(shell.manager->itemCount(), 0);
    shell.settle();
    // Holding the interface for the clear took seconds; the clear's transaction runs on the
    // manager's queue and the interface reads nothing from the store meanwhile (a loaded machine
    // still delays a turn now and then).
    EXPECT_LT(actionMs, 100);
    EXPECT_LT(longestGap, 500);
}

TEST(QuickSelection, DigitKeysFollowTheNewestItemsUpToTheCapacity)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"a", "b", "c", "d", "e", "f", "g"});
    // With seven items and the default capacity, digits 1 to 5 are bound and digit 6 is not, so
    // the capacity here is five.
    for (int number = 1; number <= 5; ++number)
        EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(digit(number))) << number;
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(6)));
    ASSERT_EQ(delegate.lastItems.size(), 5);
    // lastItems runs newest first: g is bound to digit 1 and f to digit 2, which is why pressing
    // digit 2 below puts "f" on the clipboard.
    EXPECT_EQ(delegate.lastItems.first().dataProvider()->representedText(), QStringLiteral("g"));

    shell.shortcuts->simulatePress(digit(2));

    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("f"));
}

TEST(QuickSelection, ANewCopyMovesTheItemsAlongTheBoundKeysWithoutBindingThemAgain)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"a", "b"});
    // grabsAndReleases counts every bind and unbind with the registry, so the difference shows how
    // much a refresh touched.
    const int before = shell.shortcuts->grabsAndReleases();
    shell.copyText(QStringLiteral("c"));
    shell.settle();
    ASSERT_EQ(delegate.lastItems.size(), 3);
    // Only the third key is new.
    EXPECT_EQ(shell.shortcuts->grabsAndReleases(), before + 1);
    shell.shortcuts->simulatePress(digit(2));
    shell.settle();
    // After "c" arrives, "b" is second newest, so digit 2 now takes it without being bound again.
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("b"));
}

TEST(QuickSelection, AnEmptyHistoryBindsNoKeyButStillOffersTheTip)
{
    ShellHarness shell;
    // Five copies are counted before launch, so the tip's conditions are met even though the
    // history is empty.
    TaviSettings::shared().setCopyTotalTimes(5);
    AppDelegate &delegate = shell.launchWith({});
    for (int number = 1; number <= 9; ++number)
        EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(number)));
    ASSERT_NE(delegate.searchTipWC(), nullptr);
    // Offered once the first launch's welcome window has closed.
    if (delegate.welcomeWindowController)
        delegate.welcomeWindowController->close();
    EXPECT_TRUE(waitUntil([&] { return TaviSettings::shared().hasShownSearchHUDTip(); }));
}

TEST(QuickSelection, ChangingTheModifierRemovesTheKeysActuallyBound)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"a", "b"});
    ASSERT_TRUE(shell.shortcuts->isShortcutRegistered(digit(1)));
    TaviSettings::shared().setHistoryQuickSelectionKey(PBHistoryQuickSelectionKey::option);
    // Called after the setting has changed, so it must release the Command-digit chords that are
    // actually bound and not the Option chords the new setting names.
    delegate.unregisterQuickSelectionShortcuts();
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(1)));
    delegate.requestQuickSelectionRefresh();
    shell.settle();
    EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(digit(1, Shortcut::kOption)));
    EXPECT_TRUE(shell.shortcuts->isShortcutRegistered(digit(2, Shortcut::kOption)));
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(1)));
}

TEST(QuickSelection, ADigitKeyNeverPastesADeletedItem)
{
    ShellHarness shell;
    shell.launchWith({"old", "new"});
    shell.manager->deleteItem(shell.item(QStringLiteral("new")));
    shell.settle();
    // After "new" is deleted, digit 1 moves to "old", and digit 2 is released because only one
    // item is left.
    EXPECT_TRUE(shell.shortcuts->simulatePress(digit(1)));
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("old"));
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(2)));

    // Clearing everything, notes included, leaves no item, so no digit key stays bound.
    shell.manager->clearAllItems(true);
    shell.settle();
    EXPECT_FALSE(shell.shortcuts->isShortcutRegistered(digit(1)));
}

TEST(QuickSelection, AKeyPressedBeforeTheNextReadIsInNeverPastesTheDeletedItem)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"old", "new"});
    ASSERT_TRUE(waitUntil([&] { return delegate.lastItems.size() == 2; }));
    // Pressed as the delete is told, before the read after it can be in.
    std::optional<bool> bound;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::historyItemDidDelete, [&](const Notification &) {
            // The bound guard makes only the first delete notification press the key, so a second
            // delivery cannot overwrite the result.
            if (!bound)
                bound = shell.shortcuts->simulatePress(digit(1));
        });
    shell.sounds.clear();
    shell.manager->deleteItem(shell.item(QStringLiteral("new")));
    const bool told = waitUntil([&] { return bound.has_value(); });
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(told);
    // The press is refused because the key still points at the deleted item until the new read is
    // in; no paste sound confirms that nothing was pasted.
    EXPECT_FALSE(*bound);
    EXPECT_FALSE(shell.sounds.contains(QStringLiteral("paste")));
    // Once the read is in, the key takes the item left.
    shell.settle();
    EXPECT_TRUE(shell.shortcuts->simulatePress(digit(1)));
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("old"));
}

TEST(QuickSelection, ACapacityBeyondTheNineDigitsIsBounded)
{
    ShellHarness shell;
    // A capacity of 40 is cut to the nine digit keys, so 11 items give 9 bound keys.
    Defaults::standard().setValue(QStringLiteral("menuHistoryCapacity"), qint64(40));
    AppDelegate &delegate = shell.launchWith({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    EXPECT_EQ(delegate.lastItems.size(), 9);
    EXPECT_EQ(delegate.registeredQuickSelectionShortcuts().size(), 9);
    // A negative capacity leaves no quick-selection items, and the 3 registered shortcuts left are
    // the ones that are not digit keys.
    Defaults::standard().setValue(QStringLiteral("menuHistoryCapacity"), qint64(-3));
    delegate.requestQuickSelectionRefresh();
    shell.settle();
    EXPECT_TRUE(delegate.lastItems.isEmpty());
    EXPECT_TRUE(shell.shortcuts->registeredShortcuts().size() == 3);
}

TEST(QuickSelection, TheDigitKeysWaitForABusyStoreWithoutHoldingTheInterfaceAndTakeTheLatestRequest)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"a", "b", "c"});
    // The capacity starts at 1, so a refresh that took this first request's answer would bind only
    // one key.
    TaviSettings::shared().setMenuHistoryCapacity(1);
    // Another thread holds the store, as the save of a large copy does, until it is let go.
    std::promise<void> letGo;
    std::atomic<bool> held{false};
    // The future is moved into the thread. wait_for caps the hold at five seconds, so the thread
    // still ends if the test stops before set_value.
    std::thread saver([&held, released = letGo.get_future()] {
        std::lock_guard lock(CoreDataStack::shared().managedContext()->mutex());
        held = true;
        released.wait_for(std::chrono::seconds(5));
    });
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    int turns = 0;
    QTimer ticker;
    // Each 1 ms tick counts a turn of the event loop; 20 turns while the store is held show the
    // refresh is not blocking the GUI thread.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    delegate.requestQuickSelectionRefresh();
    // The event loop keeps turning while the items are waited for.
    const bool turning = waitUntil([&] { return turns >= 20; });
    // Asked again during the read: that answer is not the last one.
    TaviSettings::shared().setMenuHistoryCapacity(3);
    // This second request is made while the first read is still blocked, so the final three keys,
    // with "c" first, show that the later request's answer wins.
    delegate.requestQuickSelectionRefresh();
    const int before = turns;
    const bool stillTurning = waitUntil([&] { return turns >= before + 20; });
    // The store is let go before join, or join would wait out the thread's five-second cap.
    letGo.set_value();
    saver.join();
    EXPECT_TRUE(turning);
    EXPECT_TRUE(stillTurning);
    shell.settle();
    EXPECT_EQ(delegate.registeredQuickSelectionShortcuts().size(), 3);
    ASSERT_EQ(delegate.lastItems.size(), 3);
    EXPECT_EQ(delegate.lastItems.first().dataProvider()->representedText(), QStringLiteral("c"));
}

TEST(QuickSelection, WithoutQuickPasteADigitKeyOnlyCopies)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({"text"});
    shell.sounds.clear();
    // Quick paste is off by default, so the item is only put on the clipboard: no paste keystroke,
    // one paste sound, and the HUD says "Copied".
    delegate.pasteItem(shell.item(QStringLiteral("text")));
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("text"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);
    EXPECT_EQ(shell.sounds, QStringList{QStringLiteral("paste")});
    ASSERT_NE(delegate.hud(), nullptr);
    EXPECT_TRUE(delegate.hud()->window()->isVisible());
    EXPECT_EQ(delegate.hud()->label()->text(), L("HUD.Copied.Label"));
}

TEST(QuickSelection, WithQuickPasteAndTrustADigitKeyPastesOnce)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    AppDelegate &delegate = shell.launchWith({"text"});
    // Quick paste is on and the harness trusts the program by default, so exactly one paste
    // keystroke is sent and the HUD says "Pasted".
    delegate.pasteItem(shell.item(QStringLiteral("text")));
    shell.settle();
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("text"));
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
    EXPECT_EQ(delegate.hud()->label()->text(), L("HUD.Pasted.Label"));
    // The copy-out is not captured again.
    shell.manager->retreivePasteboardInfo();
    shell.settle();
    EXPECT_EQ(shell.manager->itemCount(), 1);
}

TEST(QuickSelection, WithoutTrustTheItemIsCopiedForTheUserAndThePermissionWindowSaysSo)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    AppDelegate &delegate = shell.launchWith({"older", "text"});
    // Without trust, no keystroke is sent; the item is still copied, and the permission window is
    // shown with at least one trust prompt.
    shell.trust->setTrusted(false);
    delegate.pasteItem(shell.item(QStringLiteral("older")));
    shell.settle();
    EXPECT_TRUE(AccessibilityPermissionWindowController::shared().isVisible());
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("older"));
    EXPECT_EQ(delegate.hud()->label()->text(), L("HUD.Copied.Label"));
    // No keystroke that could land in the permission window.
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 0);
    EXPECT_GE(shell.trust->promptCount(), 1);
    // The copy-out is not captured again.
    shell.manager->retreivePasteboardInfo();
    shell.settle();
    EXPECT_EQ(shell.manager->itemCount(), 2);
    // The permission window is shared, so it is closed here so that later tests do not start with
    // it open.
    AccessibilityPermissionWindowController::shared().close();
}

TEST(QuickSelection, TheProgramStepsAsideBeforeThePasteKeystrokeSoItReachesTheUsersWindow)
{
    ShellHarness shell;
    TaviSettings::shared().setQuickPasteEnable(true);
    AppDelegate &delegate = shell.launchWith({"older", "text"});
    // One of ours in front, as the list or the quick-paste panel is when a digit key is pressed.
    QWidget ours;
    ours.show();
    int keystrokesWhenSteppingAside = -1;
    ObserverBag observers;
    observers.observe(AppActivation::kWillResignActive,
                      [&](const Notification &) { keystrokesWhenSteppingAside = shell.keys->pasteKeystrokeCount(); });
    delegate.pasteItem(shell.item(QStringLiteral("older")));
    shell.settle();
    EXPECT_EQ(keystrokesWhenSteppingAside, 0);
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
    // Shown again, without taking the focus back.
    EXPECT_TRUE(ours.isVisible());

    // Without quick paste the program steps aside too, for the user to paste where they work.
    TaviSettings::shared().setQuickPasteEnable(false);
    keystrokesWhenSteppingAside = -1;
    // With quick paste off, no keystroke is sent: the count is still 1 from before, both when the
    // program steps aside and afterwards.
    PasteRoutine::paste(*shell.manager, {shell.item(QStringLiteral("text"))}, std::nullopt);
    shell.settle();
    EXPECT_EQ(keystrokesWhenSteppingAside, 1);
    EXPECT_EQ(shell.keys->pasteKeystrokeCount(), 1);
    EXPECT_EQ(shell.clipboardText(), QStringLiteral("text"));
}
