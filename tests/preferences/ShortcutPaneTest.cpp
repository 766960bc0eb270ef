/*
 * Checks the shortcut pane's recorders against the shell's global hot key service. A recorded
 * chord rebinds its hot key and survives rebuilding the bindings from stored values; clearing and
 * Escape behave as expected; chords that can't be global are refused with a reason; and
 * quick-selection digit keys never share a chord with other shortcuts. A test clicks a recorder to
 * start recording, which suspends the hot keys, then presses a chord, which ends recording and
 * resumes them. Hot key presses are simulated through fixture.shell.shortcuts, and shell actions
 * are observed by replacing hooks in ShellSeams.
 */
#include "PreferencesTestSupport.h"

#include "core/TaviSettings.h"
#include "platform/ShortcutBinder.h"
#include "preferences/ShortCutSettingsViewController.h"
#include "preferences/ShortcutRecorderView.h"
#include "shell/AppDelegate.h"
#include "shell/ShellSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Raw key codes with the Command flag; kSuperJ is the spotlight recorder's starting chord in these
// tests.
const Shortcut kSuperJ(38, Shortcut::kCommand);
const Shortcut kSuperK(40, Shortcut::kCommand);

// number is 1-based and indexes kDigitKeyCodes at number - 1, so it must lie within that table.
Shortcut digit(int number, quint32 modifier) { return Shortcut(AppDelegate::kDigitKeyCodes[number - 1], modifier); }

// Clicks the recorder and presses the chord.
void record(ShortcutRecorderView *view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(view, Qt::LeftButton);
    QTest::keyClick(view, key, modifiers);
}

// What a restart does to the hot keys: bindings and defaults are made anew from the stored values.
void restartHotKeys(PreferencesFixture &fixture)
{
    ShortcutBinder::shared().reset();
    fixture.delegate->registerDefaultShortcuts();
}

} // namespace

TEST(ShortcutPane, ARecordedChordMovesTheHotKeyAlsoAfterARestart)
{
    PreferencesFixture fixture;
    int toggles = 0;
    // Counts the spotlight action instead of opening the panel.
    ShellSeams::shared().toggleQuickPastePanel = [&] { ++toggles; };
    ShortCutSettingsViewController pane;
    ShortcutRecorderView *view = pane.recorder(AppDelegate::kSpotlightShortcutKey);
    EXPECT_EQ(view->shortcutValue(), kSuperJ);

    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_TRUE(view->isRecording());
    EXPECT_TRUE(fixture.shell.shortcuts->isSuspended()); // the chord reaches the recorder, not the hot key
    // Meta is recorded as kCommand, so this chord equals kSuperK.
    QTest::keyClick(view, Qt::Key_K, Qt::MetaModifier);
    EXPECT_FALSE(view->isRecording());
    EXPECT_FALSE(fixture.shell.shortcuts->isSuspended());
    EXPECT_EQ(view->shortcutValue(), kSuperK);

    // The old chord no longer fires, and the new one fires once.
    EXPECT_FALSE(fixture.shell.shortcuts->simulatePress(kSuperJ));
    EXPECT_TRUE(fixture.shell.shortcuts->simulatePress(kSuperK));
    EXPECT_EQ(toggles, 1);

    // After rebuilding from stored values, the new chord still fires and the old one doesn't.
    restartHotKeys(fixture);
    EXPECT_FALSE(fixture.shell.shortcuts->simulatePress(kSuperJ));
    EXPECT_TRUE(fixture.shell.shortcuts->simulatePress(kSuperK));
    EXPECT_EQ(toggles, 2);
}

TEST(ShortcutPane, AClearedShortcutStaysClearedAfterARestart)
{
    PreferencesFixture fixture;
    ShortCutSettingsViewController pane;
    RecordedEvents events;
    ShortcutRecorderView *view = pane.recorder(AppDelegate::kSpotlightShortcutKey);
    // Backspace while recording clears the shortcut and unregisters the old chord.
    record(view, Qt::Key_Backspace);
    EXPECT_EQ(view->shortcutValue(), std::nullopt);
    EXPECT_FALSE(fixture.shell.shortcuts->isShortcutRegistered(kSuperJ));
    // Clearing sends no PBHUD_ShortCutChange event.
    EXPECT_TRUE(events.named("PBHUD_ShortCutChange").isEmpty());

    restartHotKeys(fixture);
    EXPECT_FALSE(fixture.shell.shortcuts->isShortcutRegistered(kSuperJ));
    // Reloading reads the stored empty value, so the recorder shows its placeholder.
    pane.reloadFromSettings();
    EXPECT_EQ(view->shortcutValue(), std::nullopt);
    EXPECT_EQ(view->displayedText(), "Click to record");
}

TEST(ShortcutPane, EscapeCancelsRecordingAndKeepsTheShortcut)
{
    PreferencesFixture fixture;
    ShortCutSettingsViewController pane;
    ShortcutRecorderView *view = pane.recorder(AppDelegate::kSpotlightShortcutKey);
    // Escape leaves recording, resumes the hot keys and keeps the old chord bound.
    record(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isRecording());
    EXPECT_FALSE(fixture.shell.shortcuts->isSuspended());
    EXPECT_EQ(view->shortcutValue(), kSuperJ);
    EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(kSuperJ));
}

TEST(ShortcutPane, ChordsThatCannotBeGlobalShortcutsAreRefusedWithTheReason)
{
    PreferencesFixture fixture;
    ShortCutSettingsViewController pane;
    ShortcutRecorderView *view = pane.recorder(AppDelegate::kSpotlightShortcutKey);
    fixture.shell.shortcuts->simulateTakenElsewhere(Shortcut(17, Shortcut::kCommand)); // Super+T

    // Each case records one chord and expects a refusal whose text contains reasonPart.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *reasonPart;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "needs"},
        {Qt::Key_A, Qt::ShiftModifier, "needs"},
        {Qt::Key_H, Qt::MetaModifier | Qt::ShiftModifier, "Close the history list"}, // another of our shortcuts
        {Qt::Key_1, Qt::MetaModifier, "quick selection"},                            // a digit key
        {Qt::Key_T, Qt::MetaModifier, "another program"},
        // Chords every text field edits with would stop working in every program.
        {Qt::Key_C, Qt::ControlModifier, "edits text"},
        {Qt::Key_V, Qt::ControlModifier, "edits text"},
        {Qt::Key_Backspace, Qt::ControlModifier, "edits text"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "edits text"},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "edits text"},
    };
    // After each refusal, the recorder and the binder both still hold kSuperJ, and Escape ends
    // recording before the next case.
    for (const Case &c : cases) {
        record(view, c.key, c.modifiers);
        EXPECT_TRUE(view->refusal().contains(QLatin1String(c.reasonPart))) << view->refusal().toStdString();
        EXPECT_EQ(view->shortcutValue(), kSuperJ);
        EXPECT_EQ(ShortcutBinder::shared().shortcut(AppDelegate::kSpotlightShortcutKey), kSuperJ);
        QTest::keyClick(view, Qt::Key_Escape);
    }
    // The refused chord taken elsewhere was never registered.
    EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(kSuperJ));
    EXPECT_FALSE(fixture.shell.shortcuts->isShortcutRegistered(Shortcut(17, Shortcut::kCommand)));

    // Shift alone does not end recording; an Option-only chord is a shortcut.
    record(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(view->isRecording());
    QTest::keyClick(view, Qt::Key_V, Qt::AltModifier);
    // Alt is recorded as kOption.
    EXPECT_EQ(view->shortcutValue(), Shortcut(9, Shortcut::kOption));
    // With another modifier beside Ctrl the chord edits no text.
    record(view, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view->shortcutValue(), Shortcut(8, Shortcut::kControl | Shortcut::kOption));
    EXPECT_TRUE(view->refusal().isEmpty());
}

TEST(ShortcutPane, ShiftedDigitsAreRecordedAsTheirKey)
{
    // Shift with the exclamation key is recorded as a digit key code plus Shift, not as the
    // symbol. A lone modifier key gives no chord.
    EXPECT_EQ(ShortcutRecorderView::chordOf(Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier),
              Shortcut(18, Shortcut::kShift | Shortcut::kCommand));
    EXPECT_EQ(ShortcutRecorderView::chordOf(Qt::Key_Shift, Qt::ShiftModifier), std::nullopt);
}

TEST(ShortcutPane, DigitKeysAndOtherShortcutsNeverShareAChord)
{
    PreferencesFixture fixture;
    // The second button declines the clear-all question, so nothing is cleared.
    AnsweredAlerts alerts(ModalResponse::alertSecondButtonReturn);
    // A chord given before quick selection used it (stored by an older version, say).
    ShortcutBinder::shared().setShortcut(AppDelegate::kClearAllShortcutKey, digit(1, Shortcut::kCommand));
    fixture.shell.copyText("one");
    fixture.shell.copyText("two");
    fixture.shell.settle();
    // The press reaches the clear-all binding, which asks once, instead of pasting.
    EXPECT_TRUE(fixture.shell.shortcuts->simulatePress(digit(1, Shortcut::kCommand)));
    EXPECT_EQ(alerts.requests.size(), 1); // the clear-all question, not a paste
    // Digit 2 belongs to quick selection, while digit 1 is left to the clear-all binding.
    EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(digit(2, Shortcut::kCommand)));
    // Unregistering quick selection drops digit 2 but keeps digit 1, which the binding holds.
    fixture.delegate->unregisterQuickSelectionShortcuts();
    EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(digit(1, Shortcut::kCommand)));
    EXPECT_FALSE(fixture.shell.shortcuts->isShortcutRegistered(digit(2, Shortcut::kCommand)));

    // Neither does a binding take a digit key over.
    fixture.delegate->requestQuickSelectionRefresh();
    fixture.shell.settle();
    int closes = 0;
    ShellSeams::shared().closeCategoryList = [&] { ++closes; };
    // The binding is set on a chord quick selection already uses, and pressing it still runs quick
    // selection rather than closing the list.
    ShortcutBinder::shared().setShortcut(AppDelegate::kHideCategoryListShortcutKey, digit(2, Shortcut::kCommand));
    EXPECT_TRUE(fixture.shell.shortcuts->simulatePress(digit(2, Shortcut::kCommand)));
    fixture.shell.settle();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(fixture.shell.clipboardText(), "one"); // the digit key copied the second item
}

TEST(ShortcutPane, ChangingTheModifierMovesEveryDigitKey)
{
    PreferencesFixture fixture({"one", "two", "three"});
    // A capacity of 3 gives three digit keys.
    TaviSettings::shared().setMenuHistoryCapacity(3);
    fixture.delegate->requestQuickSelectionRefresh();
    fixture.shell.settle();
    ShortCutSettingsViewController pane;
    // Index 1 moves every digit key from Command to Option.
    pane.historyQuickSelectionPopUpBtn->setCurrentIndex(1);
    pane.historyQuickSelectionChanged();
    fixture.shell.settle();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(fixture.shell.shortcuts->isShortcutRegistered(digit(i, Shortcut::kCommand)));
        EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(digit(i, Shortcut::kOption)));
    }
    // Turning quick selection off unregisters every digit key, and changing the modifier while off
    // registers none.
    pane.enableQuickSelectionBtn->click();
    EXPECT_FALSE(TaviSettings::shared().enableQuickSelection());
    EXPECT_TRUE(fixture.delegate->registeredQuickSelectionShortcuts().isEmpty());
    pane.historyQuickSelectionPopUpBtn->setCurrentIndex(2);
    pane.historyQuickSelectionChanged();
    fixture.shell.settle();
    EXPECT_TRUE(fixture.delegate->registeredQuickSelectionShortcuts().isEmpty());
    // Turning it back on registers all three, now with Control from index 2.
    pane.enableQuickSelectionBtn->click();
    fixture.shell.settle();
    EXPECT_EQ(fixture.delegate->registeredQuickSelectionShortcuts().size(), 3);
    EXPECT_TRUE(fixture.shell.shortcuts->isShortcutRegistered(digit(1, Shortcut::kControl)));
}
