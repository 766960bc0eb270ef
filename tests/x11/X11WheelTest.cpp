// A mouse wheel rolled over the real Preferences window on the X server: it scrolls the page and
// changes no setting; a control the user gave the focus takes it, and a rule that would delete
// history asks first.

#include "X11TestSupport.h"

#include "controls/WheelGuard.h"
#include "core/Alert.h"
#include "core/TaviSettings.h"
#include "preferences/GeneralSettingsViewController.h"
#include "preferences/PreferenceTabViewController.h"
#include "preferences/PreferencesWindowViewController.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

QScrollArea *scrollAreaOf(QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    return nullptr;
}

// One notch of the wheel with the pointer over the middle of the widget, towards where the page
// can scroll; whether the page scrolled.
bool wheelScrollsThePage(QWidget *over)
{
    QScrollArea *area = scrollAreaOf(over);
    if (!area)
        return false;
    area->ensureWidgetVisible(over, 0, 40);
    QScrollBar *bar = area->verticalScrollBar();
    const int before = bar->value();
    const bool down = before < bar->maximum();
    const QPoint centre = over->mapToGlobal(over->rect().center());
    if (!xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())})
        || !xdotool({QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")}))
        return false;
    return waitUntil([&] { return down ? bar->value() > before : bar->value() < before; }, 5000);
}

} // namespace

TEST(X11Wheel, OverPreferencesTheWheelScrollsThePagesAndOnlyAFocusedControlTakesIt)
{
    ShellHarness shell;
    for (const char *text : {"one", "two", "three", "four", "five", "six", "seven"})
        shell.copyText(QString::fromLatin1(text));
    const WheelGuard guard; // as the program installs it at start
    TaviSettings &settings = TaviSettings::shared();
    settings.setEnableAutoCleanHistory(true);
    settings.setClearType(PBHistoryClearType::days);
    settings.setHistoryKeepLastCount(1);
    PreferencesWindowViewController window(*shell.manager, settings);
    window.resize(640, 320);
    window.show();
    ASSERT_TRUE(activate(window));

    // Every combo box of every pane: the wheel scrolls its page and neither changes it nor gives
    // it the focus.
    PreferenceTabViewController *tabs = window.contentViewController();
    const PBHistoryClearType clearType = settings.clearType();
    const IgnoreDataSizeType sizeType = settings.ignoreDataSizeType();
    const QString language = TaviSettings::selectedOCRLanguage();
    int wheeled = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        for (QComboBox *combo : tabs->widget(tab)->findChildren<QComboBox *>()) {
            if (!combo->isVisibleTo(tabs->widget(tab)) || !combo->isEnabled() || combo->count() < 2)
                continue;
            EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus) << combo->objectName().toStdString();
            const int index = combo->currentIndex();
            EXPECT_TRUE(wheelScrollsThePage(combo)) << combo->objectName().toStdString();
            EXPECT_EQ(combo->currentIndex(), index) << combo->objectName().toStdString();
            EXPECT_FALSE(combo->hasFocus()) << combo->objectName().toStdString();
            ++wheeled;
        }
    }
    EXPECT_GE(wheeled, 6);
    EXPECT_EQ(settings.clearType(), clearType);
    EXPECT_EQ(settings.ignoreDataSizeType(), sizeType);
    EXPECT_EQ(TaviSettings::selectedOCRLanguage(), language);

    // Given the focus, the rule's unit takes the wheel; keeping the last item of seven deletes
    // six, which the user is asked about first. Said no, the rule stays.
    tabs->setCurrentIndex(PreferenceTabViewController::General);
    auto *general = tabs->findChild<GeneralSettingsViewController *>();
    ASSERT_TRUE(general);
    QComboBox *unit = general->historyClearPopupBtn;
    scrollAreaOf(unit)->ensureWidgetVisible(unit, 0, 40);
    unit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return unit->hasFocus(); }, 5000));
    QList<AlertRequest> asked;
    setAlertResponder([&](const AlertRequest &request) {
        asked.append(request);
        return ModalResponse::alertSecondButtonReturn;
    });
    const QPoint centre = unit->mapToGlobal(unit->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 10000));
    EXPECT_TRUE(asked.first().informativeText.contains(QStringLiteral("6 items")))
        << asked.first().informativeText.toStdString();
    EXPECT_TRUE(waitUntil([&] { return unit->currentIndex() == 0; }, 5000));
    EXPECT_TRUE(unit->hasFocus());
    EXPECT_EQ(settings.clearType(), PBHistoryClearType::days);

    // Said yes, it is stored; the next clean keeps one item.
    setAlertResponder([&](const AlertRequest &request) {
        asked.append(request);
        return ModalResponse::alertFirstButtonReturn;
    });
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    EXPECT_TRUE(waitUntil([&] { return settings.clearType() == PBHistoryClearType::items; }, 10000));
    EXPECT_EQ(asked.size(), 2);
    setAlertResponder({});
    settings.setEnableAutoCleanHistory(false);
    settings.setClearType(PBHistoryClearType::days);
}
