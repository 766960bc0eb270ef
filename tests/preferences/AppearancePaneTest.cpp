/*
 * Drives the appearance preferences pane as a user would, then checks the stored settings, the
 * text shown and the notifications sent. Each test builds a PreferencesFixture before the pane, so
 * settings written in between show in the pane's initial state. Edits go through typeInto and
 * stepBy, and the results are read back from TaviSettings::shared(). Posted subscribes to one
 * topic and records every payload, so a test can count announcements and read the last value.
 */
#include "PreferencesTestSupport.h"

#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "preferences/CategoryPreferencesViewController.h"
#include "preferences/ValueStepperField.h"
#include "shell/AppDelegate.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Records each payload posted on one topic as a QVariant, in order of arrival; the ObserverBag
// member holds the subscription.
struct Posted {
    template <typename Payload>
    Posted(const NotificationTopic<Payload> &topic)
    {
        // Payload is deduced from the topic, so the handler takes the topic's own payload type,
        // and QVariant::fromValue stores it unconverted.
        bag.observe(topic, [this](const Payload &payload) { infos.append(QVariant::fromValue(payload)); });
    }
    ObserverBag bag;
    QVariantList infos;
};

} // namespace

TEST(AppearancePane, CapacityFieldTakesOnlyCountsWithinItsRange)
{
    PreferencesFixture fixture;
    CategoryPreferencesViewController pane;
    ValueStepperField *field = pane.historyCapacityTextfield;

    // 20 is above the capacity's range, so the field shows and stores 9 and explains the change
    // through refusal().
    typeInto(field, "20");
    EXPECT_EQ(field->lineEdit()->text(), "9");
    EXPECT_EQ(TaviSettings::shared().menuHistoryCapacity(), 9);
    EXPECT_FALSE(field->refusal().isEmpty());

    // Below the range, 0 is raised to 1.
    typeInto(field, "0");
    EXPECT_EQ(field->lineEdit()->text(), "1");
    EXPECT_EQ(TaviSettings::shared().menuHistoryCapacity(), 1);

    typeInto(field, "4");
    EXPECT_EQ(TaviSettings::shared().menuHistoryCapacity(), 4);
    EXPECT_TRUE(field->refusal().isEmpty());
    // Text that is not a whole number, including empty text and a lone minus sign, changes
    // nothing: the setting keeps 4, the field goes back to 4, and a refusal is shown.
    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("2.5"), QStringLiteral("-")}) {
        typeInto(field, bad);
        EXPECT_EQ(TaviSettings::shared().menuHistoryCapacity(), 4) << bad.toStdString();
        EXPECT_EQ(field->lineEdit()->text(), "4");
        EXPECT_FALSE(field->refusal().isEmpty());
    }
}

TEST(AppearancePane, TypedCapacityRefreshesTheDigitKeysAtOnce)
{
    PreferencesFixture fixture({"one", "two", "three", "four"});
    TaviSettings::shared().setMenuHistoryCapacity(4);
    // This registers one quick-selection shortcut per history slot, and settle lets the queued
    // work finish before they are counted.
    fixture.delegate->requestQuickSelectionRefresh();
    fixture.shell.settle();
    ASSERT_EQ(fixture.delegate->registeredQuickSelectionShortcuts().size(), 4);
    CategoryPreferencesViewController pane;
    typeInto(pane.historyCapacityTextfield, "2", false); // a keystroke, no end of editing
    fixture.shell.settle();
    // Going from 4 to 2 drops two shortcuts, and one step up adds one back, so both typing and the
    // stepper reach the refresh.
    EXPECT_EQ(fixture.delegate->registeredQuickSelectionShortcuts().size(), 2);
    pane.historyCapacityTextfield->stepBy(1);
    fixture.shell.settle();
    EXPECT_EQ(fixture.delegate->registeredQuickSelectionShortcuts().size(), 3);
}

TEST(AppearancePane, DelayIsCorrectedIntoItsRangeAndTheStepperFollowsTheField)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setNeedAutoHideColorBar(true);
    CategoryPreferencesViewController pane;
    // It subscribes after the pane is built, so only the edits below are counted.
    Posted delays(NotificationName::colorBarDelayChanged);
    ValueStepperField *field = pane.delayTextfield;

    // The delay runs from 1 to 10 seconds: 0 becomes 1.0 and 25 becomes 10.0.
    typeInto(field, "0");
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), 1.0);
    typeInto(field, "25");
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), 10.0);
    EXPECT_EQ(field->lineEdit()->text(), "10");
    typeInto(field, "2.5");
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), 2.5);
    // The step adds 1 to the stored 2.5, giving 3.5, so stepping does not round to whole seconds.
    field->stepBy(1);
    EXPECT_EQ(field->lineEdit()->text(), "3.5");
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), 3.5);
    typeInto(field, "soon");
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), 3.5);
    EXPECT_EQ(delays.infos.last().toDouble(), 3.5);
    // Four accepted changes (1, 10, 2.5 and 3.5) each post once, and the refused "soon" posts
    // nothing, so the count is 4.
    EXPECT_EQ(delays.infos.size(), 4);
}

TEST(AppearancePane, WithoutAutoHideTheDelayFieldAndStepperAreOff)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setNeedAutoHideColorBar(true);
    CategoryPreferencesViewController pane;
    // The click turns auto-hide off. That disables the delay field, its up button and the
    // show-when-entered option, but not the fullscreen option.
    pane.autoHideBtn->click();
    EXPECT_FALSE(TaviSettings::shared().needAutoHideColorBar());
    EXPECT_FALSE(pane.delayTextfield->isEnabled());
    EXPECT_FALSE(pane.delayTextfield->upButton()->isEnabled());
    EXPECT_FALSE(pane.showWhenEnteredBtn->isEnabled());
    EXPECT_TRUE(pane.showWhenEnteredFullscreenBtn->isEnabled());
    const double before = TaviSettings::shared().hideColorBarDuration();
    // While the field is disabled, stepping leaves the stored delay unchanged.
    pane.delayTextfield->stepBy(1);
    EXPECT_EQ(TaviSettings::shared().hideColorBarDuration(), before);
}

TEST(AppearancePane, UnitsAfterTheFieldsFollowTheNumberShown)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setNeedAutoHideColorBar(true);
    TaviSettings::shared().setHideColorBarDuration(1.0);
    TaviSettings::shared().setMenuHistoryCapacity(1);
    CategoryPreferencesViewController pane;
    // Each unit label is found by object name: the field's name followed by Unit.
    QLabel *seconds = pane.findChild<QLabel *>(QStringLiteral("delayTextfieldUnit"));
    QLabel *items = pane.findChild<QLabel *>(QStringLiteral("historyCapacityTextfieldUnit"));
    ASSERT_NE(seconds, nullptr);
    ASSERT_NE(items, nullptr);
    // As the pane opens: "1 second", "1 item in the menu ...".
    EXPECT_EQ(seconds->text(), L("Settings.Apperance.Seconds.singular"));
    EXPECT_EQ(items->text(), L("Settings.Apperance.Items.singular"));

    // Stepping from 1 to 2 switches to the plural, and 1.5 stays plural because only exactly 1
    // takes the singular.
    pane.delayTextfield->stepBy(1);
    EXPECT_EQ(seconds->text(), L("Settings.Apperance.Seconds"));
    typeInto(pane.delayTextfield, "1.5");
    EXPECT_EQ(seconds->text(), L("Settings.Apperance.Seconds"));
    typeInto(pane.delayTextfield, "1");
    EXPECT_EQ(seconds->text(), L("Settings.Apperance.Seconds.singular"));
    // A number out of range is corrected, and the unit goes with the number it becomes.
    typeInto(pane.delayTextfield, "0");
    EXPECT_EQ(pane.delayTextfield->lineEdit()->text(), "1");
    EXPECT_EQ(seconds->text(), L("Settings.Apperance.Seconds.singular"));

    // 3 is plural, and stepping down by 2 gives 1, which is singular again.
    typeInto(pane.historyCapacityTextfield, "3");
    EXPECT_EQ(items->text(), L("Settings.Apperance.Items"));
    pane.historyCapacityTextfield->stepBy(-2);
    EXPECT_EQ(items->text(), L("Settings.Apperance.Items.singular"));
}

TEST(AppearancePane, BarControlsStoreAndAnnounceTheirValue)
{
    PreferencesFixture fixture;
    CategoryPreferencesViewController pane;
    Posted positions(NotificationName::colorBarPositionChanged);
    Posted options(NotificationName::colorBarScreenOptionChanged);
    // The action is called directly after the index changes, and the stored value and the single
    // announcement both come from that call; index 1 maps to right.
    pane.positionPopUpBtn->setCurrentIndex(1);
    pane.positionChangeAction();
    EXPECT_EQ(TaviSettings::shared().barPosition(), PBColorBarPosition::right);
    ASSERT_EQ(positions.infos.size(), 1);
    EXPECT_EQ(positions.infos.first().value<PBColorBarPosition>(), PBColorBarPosition::right);

    // Index 2 enables the screen menu and index 0 disables it. Each action call posts once, hence
    // 2.
    pane.screenOptionPopupBtn->setCurrentIndex(2);
    pane.displayOptionChangeAction();
    EXPECT_TRUE(pane.screenPopupBtn->isEnabled());
    pane.screenOptionPopupBtn->setCurrentIndex(0);
    pane.displayOptionChangeAction();
    EXPECT_FALSE(pane.screenPopupBtn->isEnabled());
    EXPECT_EQ(options.infos.size(), 2);
}

TEST(AppearancePane, StoredValuesOutsideTheirRangeShowWhatTheBarDoes)
{
    PreferencesFixture fixture;
    // These stored values are out of range: a size of 7, a text delay, and a screen id that
    // matches no menu item. The pane shows medium, a delay of 3 and no screen selected.
    Defaults::standard().setValue(QStringLiteral("colorBarSize"), qint64(7));
    Defaults::standard().setValue(QStringLiteral("hidePanelDuration"), QStringLiteral("never"));
    Defaults::standard().setValue(QStringLiteral("selectedScreenID"), qint64(1) << 40);
    CategoryPreferencesViewController pane;
    EXPECT_EQ(pane.sizePopUpBtn->currentIndex(), rawValue(PBColorBarSize::medium));
    EXPECT_EQ(pane.delayTextfield->lineEdit()->text(), "3");
    EXPECT_EQ(pane.screenPopupBtn->currentIndex(), -1);
    // A stale choice is checked against the screens there are now.
    pane.screenPopupBtn->addItem(QStringLiteral("gone"), QVariant::fromValue(qint64(12345)));
    pane.screenPopupBtn->setCurrentIndex(pane.screenPopupBtn->count() - 1);
    pane.screenChangeAction();
    EXPECT_EQ(TaviSettings::shared().selectedScreenID(), qint64(1) << 40);
    EXPECT_EQ(pane.screenPopupBtn->currentIndex(), -1);
}

TEST(AppearancePane, ChoosingAScreenStoresItsNumber)
{
    PreferencesFixture fixture;
    CategoryPreferencesViewController pane;
    ASSERT_GE(pane.screenPopupBtn->count(), 1);
    pane.screenPopupBtn->setCurrentIndex(0);
    pane.screenChangeAction();
    // The stored id is the item's data read as a 64-bit integer, and a real screen's id is
    // positive.
    EXPECT_EQ(TaviSettings::shared().selectedScreenID(), pane.screenPopupBtn->itemData(0).toLongLong());
    EXPECT_GT(TaviSettings::shared().selectedScreenID(), 0);
}
