/*
 * Exercises the general settings pane against the shared TaviSettings. It checks that the size
 * limit and keep-last fields reject or clamp bad input, that the unit menus relabel and keep the
 * number, that auto-clean changes which would delete items ask first, and how launch at login,
 * quick paste, recognition language names and root folder access respond to a refusal. Each test
 * sets whatever the pane reads on construction before making the pane. Input goes through
 * typeInto, which by default ends with Return so the field commits; passing false leaves the text
 * typed but not committed.
 */
#include "PreferencesTestSupport.h"

#include "core/TPBookMarkCacher.h"
#include "core/TaviSettings.h"
#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "preferences/GeneralSettingsViewController.h"
#include "preferences/ValueStepperField.h"
#include "shell/AppDelegate.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(GeneralPane, SizeLimitKeepsTheLastValidValueAgainstBadInput)
{
    PreferencesFixture fixture;
    // The size field is enabled only while the size box is on, so the box is set before the pane
    // is made.
    TaviSettings::shared().setIgnoreDataSizeMoreThan(true);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    ValueStepperField *field = pane.ignoreDataSizeTextfield;
    typeInto(field, "5.5");
    EXPECT_EQ(TaviSettings::shared().ignoreDataSize(), 5.5);
    // Each entry is negative, non-numeric, empty, beyond a double, above the range, nan or inf.
    // Every one leaves 5.5 stored and shown, and sets a refusal message.
    for (const QString &bad : {QStringLiteral("-1"), QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("1e400"),
                               QStringLiteral("99999999999"), QStringLiteral("nan"), QStringLiteral("inf")}) {
        typeInto(field, bad);
        EXPECT_EQ(TaviSettings::shared().ignoreDataSize(), 5.5) << bad.toStdString();
        EXPECT_EQ(field->lineEdit()->text(), "5.5") << bad.toStdString();
        EXPECT_FALSE(field->refusal().isEmpty());
    }
    // Zero is an accepted limit.
    typeInto(field, "0");
    EXPECT_EQ(TaviSettings::shared().ignoreDataSize(), 0.0);
}

TEST(GeneralPane, PastedTextCountsOnlyItsFirstLine)
{
    // Leading whitespace is skipped and text after the first newline ignored, so " 12\n34" gives
    // 12. "\n12" has an empty first line and gives no value.
    EXPECT_EQ(ValueStepperField::parse(QStringLiteral(" 12\n34")), 12.0);
    EXPECT_EQ(ValueStepperField::parse(QStringLiteral("\n12")), std::nullopt);
}

TEST(GeneralPane, SizeStepperStepsFromTheShownValueInTheUnitsIncrement)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setIgnoreDataSizeMoreThan(true);
    TaviSettings::shared().setIgnoreDataSizeType(IgnoreDataSizeType::mb);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // Typed without Return, so 2.5 is only shown. stepBy steps from the shown text in the MB
    // increment, 2.5 to 2.6, and stores the result.
    typeInto(pane.ignoreDataSizeTextfield, "2.5", false);
    pane.ignoreDataSizeTextfield->stepBy(1);
    EXPECT_EQ(pane.ignoreDataSizeTextfield->lineEdit()->text(), "2.6");
    EXPECT_DOUBLE_EQ(TaviSettings::shared().ignoreDataSize(), 2.6);

    // The unit changes, the number stays.
    pane.dataSizeTypeBtn->setCurrentIndex(0);
    pane.changeIgnoreDataSizeType();
    EXPECT_EQ(TaviSettings::shared().ignoreDataSizeType(), IgnoreDataSizeType::kb);
    EXPECT_DOUBLE_EQ(TaviSettings::shared().ignoreDataSize(), 2.6);
    // In KB the increment is 1, so 2.6 becomes 3.6.
    pane.ignoreDataSizeTextfield->stepBy(1);
    EXPECT_DOUBLE_EQ(TaviSettings::shared().ignoreDataSize(), 3.6);
}

TEST(GeneralPane, SizeControlsFollowTheSizeBox)
{
    PreferencesFixture fixture;
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // With the size box off, the field and the unit menu start disabled; clicking the box stores
    // it and enables both.
    EXPECT_FALSE(pane.ignoreDataSizeTextfield->isEnabled());
    EXPECT_FALSE(pane.dataSizeTypeBtn->isEnabled());
    pane.ignoreDataSizeBtn->click();
    EXPECT_TRUE(TaviSettings::shared().ignoreDataSizeMoreThan());
    EXPECT_TRUE(pane.ignoreDataSizeTextfield->isEnabled());
    EXPECT_TRUE(pane.dataSizeTypeBtn->isEnabled());
}

TEST(GeneralPane, KeepLastCountIsAtLeastOne)
{
    PreferencesFixture fixture;
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // 0 is raised to 1 in both the field and the setting.
    typeInto(pane.historyClearTextfield, "0");
    EXPECT_EQ(pane.historyClearTextfield->lineEdit()->text(), "1");
    EXPECT_EQ(TaviSettings::shared().historyKeepLastCount(), 1);
    typeInto(pane.historyClearTextfield, "100000");
    EXPECT_EQ(TaviSettings::shared().historyKeepLastCount(), 100000);
    // A count beyond int stores INT_MAX, and "3.7" afterwards leaves INT_MAX stored.
    typeInto(pane.historyClearTextfield, "12345678901234");
    EXPECT_EQ(TaviSettings::shared().historyKeepLastCount(), std::numeric_limits<int>::max());
    typeInto(pane.historyClearTextfield, "3.7");
    EXPECT_EQ(TaviSettings::shared().historyKeepLastCount(), std::numeric_limits<int>::max());
}

TEST(GeneralPane, WhatThePaneCanSetIsWhatTheSettingsDeclareReadable)
{
    PreferencesFixture fixture;
    TaviSettings &settings = TaviSettings::shared();
    settings.setIgnoreDataSizeMoreThan(true);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // Typed values below, at and beyond both ends of the declared range never leave the auto-clean
    // setting unreadable.
    const ValidRange<int> counts = TaviSettings::historyKeepLastCountRange();
    for (const QString &typed : {QStringLiteral("-4"), QStringLiteral("0"), QString::number(counts.lowest),
                                 QString::number(counts.highest), QStringLiteral("99999999999")}) {
        typeInto(pane.historyClearTextfield, typed);
        EXPECT_FALSE(settings.unreadableAutoCleanSetting()) << typed.toStdString();
    }
    // The last entry was far above the range, and highest is what is stored.
    EXPECT_EQ(settings.historyKeepLastCount(), counts.highest);
    // Every unit in the popup, once chosen, stores a readable combination.
    for (int index = 0; index < pane.historyClearPopupBtn->count(); ++index) {
        pane.historyClearPopupBtn->setCurrentIndex(index);
        pane.lastHistoryClearTypeChangedAction();
        EXPECT_FALSE(settings.unreadableAutoCleanSetting()) << index;
    }
    // The popup has one entry per PBHistoryClearType case.
    EXPECT_EQ(pane.historyClearPopupBtn->count(), caseCount(PBHistoryClearType{}));

    // Both range ends, printed with no decimals, are stored exactly.
    const ValidRange<double> sizes = TaviSettings::ignoreDataSizeRange();
    for (const double size : {sizes.lowest, sizes.highest}) {
        typeInto(pane.ignoreDataSizeTextfield, QString::number(size, 'f', 0));
        EXPECT_EQ(settings.ignoreDataSize(), size);
        EXPECT_FALSE(settings.unreadableSizeLimitSetting()) << size;
    }
    // One above highest leaves highest stored, since highest was the value typed just before.
    typeInto(pane.ignoreDataSizeTextfield, QString::number(sizes.highest + 1, 'f', 0));
    EXPECT_EQ(settings.ignoreDataSize(), sizes.highest);
    // Each size unit combined with the stored size stays readable.
    for (int index = 0; index < pane.dataSizeTypeBtn->count(); ++index) {
        pane.dataSizeTypeBtn->setCurrentIndex(index);
        pane.changeIgnoreDataSizeType();
        EXPECT_FALSE(settings.unreadableSizeLimitSetting()) << index;
    }
}

TEST(GeneralPane, ChoosingTheShownRuleAgainReplacesAnUnreadableOne)
{
    PreferencesFixture fixture;
    TaviSettings &settings = TaviSettings::shared();
    // Writes a count of 0 and a type of 7 straight to Defaults, so the settings find both
    // unreadable when the pane reads them.
    Defaults::standard().setValue(QStringLiteral("historyKeepLastCount"), qint64(0));
    Defaults::standard().setValue(QStringLiteral("historyClearType"), qint64(7));
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // The pane shows the initial count and the fallback type: choosing them stores them.
    EXPECT_EQ(pane.historyClearTextfield->lineEdit()->text(), "1");
    // Committing the shown "1" stores it and clears the count's unreadable flag, while the type
    // stays unreadable.
    typeInto(pane.historyClearTextfield, "1");
    EXPECT_FALSE(settings.hasUnreadableHistoryKeepLastCount());
    EXPECT_EQ(settings.unreadableAutoCleanSetting(), QStringLiteral("historyClearType"));
    // Choosing the first type stores it, after which nothing is unreadable and Defaults holds the
    // count 1.
    pane.historyClearPopupBtn->setCurrentIndex(0);
    pane.lastHistoryClearTypeChangedAction();
    EXPECT_FALSE(settings.unreadableAutoCleanSetting());
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("historyKeepLastCount")).toLongLong(), 1);
}

TEST(GeneralPane, CleanNowNamesTheCountWithItsUnit)
{
    PreferencesFixture fixture({"a", "b", "c"});
    TaviSettings::shared().setClearType(PBHistoryClearType::items);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // With a count of 1, the current unit and the other entries (index 0 is days) use singular
    // labels.
    typeInto(pane.historyClearTextfield, "1");
    // The pane itself reads "Keep the last 1 item", then "2 items", "2 days".
    EXPECT_EQ(pane.historyClearPopupBtn->currentText(), L("Settings.General.Unit.Items.singular"));
    EXPECT_EQ(pane.historyClearPopupBtn->itemText(0), L("Settings.General.Unit.Days.singular"));
    {
        // The second button declines, so the question names "1 item" and all three items remain.
        // The block ends the answerer before the next one is made.
        AnsweredAlerts alerts(ModalResponse::alertSecondButtonReturn);
        pane.clearKeepLastAction();
        ASSERT_EQ(alerts.requests.size(), 1);
        EXPECT_TRUE(alerts.requests.first().informativeText.contains("1 item?"));
        EXPECT_EQ(fixture.shell.manager->itemCount(), 3);
    }
    // A count of 2 switches every label to its plural.
    typeInto(pane.historyClearTextfield, "2");
    EXPECT_EQ(pane.historyClearPopupBtn->currentText(), L("Settings.General.Unit.Items.plural"));
    EXPECT_EQ(pane.historyClearPopupBtn->itemText(0), L("Settings.General.Unit.Days.plural"));
    // The default answer confirms: keeping the last 2 of 3 items leaves 2 once the clean on the
    // clear queue finishes, allowed up to 30000 ms.
    AnsweredAlerts alerts;
    pane.clearKeepLastAction();
    EXPECT_TRUE(alerts.requests.first().informativeText.contains("2 items?"));
    // The clean runs on the clear queue.
    EXPECT_TRUE(waitUntil([&] { return fixture.shell.manager->itemCount() == 2; }, 30000));
}

TEST(GeneralPane, ChangingTheCleanUpTypeRestartsTheDayObserver)
{
    PreferencesFixture fixture;
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // Looks among the delegate's child timers for an active single-shot one longer than a minute.
    const auto dayTimerRunning = [&] {
        for (QTimer *timer : fixture.delegate->findChildren<QTimer *>())
            if (timer->isSingleShot() && timer->isActive() && timer->interval() > 60000)
                return true;
        return false;
    };
    // An empty history: each change is stored once the items it would delete (none) are counted.
    pane.enableAutoCleanBtn->click();
    // Turning auto-clean on with the days unit at index 0 starts that timer.
    EXPECT_TRUE(waitUntil(dayTimerRunning));
    // Index 1 stops the timer, and going back to index 0, days, starts it again.
    pane.historyClearPopupBtn->setCurrentIndex(1);
    pane.lastHistoryClearTypeChangedAction();
    EXPECT_TRUE(waitUntil([&] { return !dayTimerRunning(); }));
    pane.historyClearPopupBtn->setCurrentIndex(0);
    pane.lastHistoryClearTypeChangedAction();
    EXPECT_TRUE(waitUntil(dayTimerRunning));
}

TEST(GeneralPane, ARuleChangeThatWouldDeleteMoreSaysHowManyBeforeItIsStored)
{
    PreferencesFixture fixture({"a", "b", "c", "d", "e"});
    TaviSettings &settings = TaviSettings::shared();
    // Five items while keeping the last one by item count.
    settings.setClearType(PBHistoryClearType::items);
    settings.setHistoryKeepLastCount(1);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    {
        // Turning auto-clean on would delete four items: said no, it stays off.
        AnsweredAlerts alerts(ModalResponse::alertSecondButtonReturn);
        pane.enableAutoCleanBtn->click();
        // The question comes only after counting, so it is waited for. Keeping 1 of 5 items
        // deletes 4.
        ASSERT_TRUE(waitUntil([&] { return alerts.requests.size() == 1; }));
        EXPECT_TRUE(alerts.requests.first().informativeText.contains(QStringLiteral("deletes 4 items")))
            << alerts.requests.first().informativeText.toStdString();
        // Declining unticks the box again, asynchronously, and auto-clean stays off.
        EXPECT_TRUE(waitUntil([&] { return !pane.enableAutoCleanBtn->isChecked(); }));
        EXPECT_FALSE(settings.enableAutoCleanHistory());
    }
    // The default answer accepts, so the second click turns auto-clean on.
    AnsweredAlerts alerts;
    pane.enableAutoCleanBtn->click();
    ASSERT_TRUE(waitUntil([&] { return settings.enableAutoCleanHistory(); }));
    // Keeping more deletes fewer: stored without a word; keeping fewer again asks, for the
    // difference, and typing alone stores nothing ("1" on the way to "10").
    typeInto(pane.historyClearTextfield, "3");
    // Going from 1 to 3 keeps more items and is stored without a question.
    EXPECT_TRUE(waitUntil([&] { return settings.historyKeepLastCount() == 3; }));
    // Typed without Return, so the stored count stays 3.
    typeInto(pane.historyClearTextfield, "1", false);
    EXPECT_EQ(settings.historyKeepLastCount(), 3);
    // Return commits 1; going from 3 to 1 deletes 2 more items, which the second question states.
    QTest::keyClick(pane.historyClearTextfield->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return settings.historyKeepLastCount() == 1; }));
    // There are exactly two questions: turning auto-clean on and narrowing the count; widening
    // asked nothing.
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_TRUE(alerts.requests.last().informativeText.contains(QStringLiteral("deletes 2 items")));
    // All five items are still present right after the new count is stored.
    EXPECT_EQ(fixture.shell.manager->itemCount(), 5);
    settings.setEnableAutoCleanHistory(false);
}

TEST(GeneralPane, FailedLaunchAtLoginRestoresTheBoxAndSaysWhy)
{
    PreferencesFixture fixture; // no login helper is installed beside the tests
    // With no helper executable path, turning on launch at login fails.
    ASSERT_TRUE(AppDelegate::helperExecutablePath().isEmpty());
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    AnsweredAlerts alerts;
    // The failed click unticks the box, leaves the setting off and shows one alert with a
    // non-empty reason.
    pane.launchUpBtn->click();
    EXPECT_FALSE(pane.launchUpBtn->isChecked());
    EXPECT_FALSE(TaviSettings::shared().isAutoLaunch());
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_FALSE(alerts.requests.first().informativeText.isEmpty());
}

TEST(GeneralPane, QuickPasteWithoutTrustStaysOnAndShowsThePermissionWindow)
{
    PreferencesFixture fixture;
    fixture.shell.trust->setTrusted(false);
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    RecordedEvents events;
    // Without trust, the setting is still stored as on, the permission prompt is shown once, and
    // the change event reports enable "true".
    pane.quickPasteBtn->click();
    EXPECT_TRUE(TaviSettings::shared().quickPasteEnable());
    EXPECT_EQ(fixture.shell.trust->promptCount(), 1);
    EXPECT_EQ(events.named("Setting_quickPaste_change").last().properties.value("enable"), "true");
}

TEST(GeneralPane, RecognitionLanguagesAreNamedInTheirOwnLanguage)
{
    QSet<QString> titles;
    // Every supported code has a distinct title, a known code is named in its own language, and an
    // unknown code comes back unchanged.
    for (const QString &code : TaviUserDefaults::supportedOCRLanguages())
        titles.insert(GeneralSettingsViewController::ocrLanguageTitle(code));
    EXPECT_EQ(titles.size(), TaviUserDefaults::supportedOCRLanguages().size());
    EXPECT_EQ(GeneralSettingsViewController::ocrLanguageTitle("fr-FR"), "Français");
    EXPECT_EQ(GeneralSettingsViewController::ocrLanguageTitle("xx-unknown"), "xx-unknown");
}

TEST(GeneralPane, OnlyTheRootFolderGrantsAccess)
{
    PreferencesFixture fixture;
    GeneralSettingsViewController pane(*fixture.shell.manager, TaviSettings::shared());
    // The chooser returns "/tmp", which is not the root folder, so no bookmark is kept and the box
    // stays off. waitUntilIdle lets the cacher finish before the checks.
    pane.chooseFolder = [](const QString &) { return std::optional<QString>(QStringLiteral("/tmp")); };
    pane.allowRootFolderAccessBtn->click();
    TPBookMarkCacher::shared().waitUntilIdle();
    EXPECT_FALSE(pane.allowRootFolderAccessBtn->isChecked());
    EXPECT_FALSE(TPBookMarkCacher::shared().hasBookMark(authorizedRootPath()));
    // A cancelled chooser, an empty optional, also leaves the box off.
    pane.chooseFolder = [](const QString &) { return std::optional<QString>(); };
    pane.allowRootFolderAccessBtn->click();
    EXPECT_FALSE(pane.allowRootFolderAccessBtn->isChecked());
}
