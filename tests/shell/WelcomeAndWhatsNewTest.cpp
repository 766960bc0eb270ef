/*
 * Tests the onboarding tour, the Help entry that reopens it, the first-run flag, and the
 * what's-new window. Each scene is built from the scene registry through makeScene. Tests that
 * need a category store, a delegate or settings run on a ShellHarness or a ScopedXdgHome, so
 * nothing carries over between tests. RecordedEvents catches the analytics events that the
 * what's-new window tracks. FakeWorkspace stands in for the opened links.
 */
#include "controls/SceneRegistry.h"
#include "core/AppGlobals.h"
#include "core/PBCategoryManager.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"
#include "platform/memory/FakeWorkspace.h"
#include "shell/AppDelegate.h"
#include "shell/PBPageController.h"
#include "shell/ShellScenes.h"
#include "shell/TutorialIllustration.h"
#include "shell/WelcomeLastPageViewController.h"
#include "shell/WelcomePageViewController.h"
#include "shell/WelcomeWindowController.h"
#include "shell/WhatsnewViewController.h"
#include "shell/WhatsnewWindowController.h"
#include "support/ShellHarness.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {
// The shell scenes are registered again before each instantiation, so a scene that an earlier test
// removed is back. The caller owns the widget; a scene that is not a QWidget gives a null pointer,
// which each caller asserts against.
std::unique_ptr<QWidget> makeScene(const char *storyboard, const char *identifier)
{
    ShellScenes::registerAll();
    QObject *scene = SceneRegistry::shared().instantiateScene(QLatin1String(storyboard), QLatin1String(identifier));
    return std::unique_ptr<QWidget>(qobject_cast<QWidget *>(scene));
}
} // namespace

// Each case's raw value maps back to the same case, and the five values come in the order allCases
// gives them.
TEST(Tutorials, RawValuesAreTheFivePageIdentifiersInOrder)
{
    QStringList raw;
    for (PBTutorials page : Tutorials::allCases()) {
        raw.append(Tutorials::rawValue(page));
        EXPECT_EQ(Tutorials::fromRawValue(raw.last()), page);
    }
    EXPECT_EQ(raw, (QStringList{QStringLiteral("sideBar"), QStringLiteral("drag"), QStringLiteral("click"),
                                QStringLiteral("tag"), QStringLiteral("autoTag")}));
    // The lookup is case-sensitive: a capitalised identifier matches nothing.
    EXPECT_EQ(Tutorials::fromRawValue(QStringLiteral("SideBar")), std::nullopt);
    EXPECT_EQ(Tutorials::fromRawValue(QString()), std::nullopt);
}

TEST(Onboarding, TheButtonsFollowThePageAndEveryPageHasItsTexts)
{
    // The cast goes through dynamic_cast, so a scene of another class fails the assertion instead
    // of being used.
    auto window = makeScene("Welcome", "welcomeWindowController");
    auto *welcome = dynamic_cast<WelcomeWindowController *>(window.get());
    ASSERT_TRUE(welcome);
    welcome->show();
    PBPageController &pages = *welcome->pageController();
    // On the first page there is nothing to go back to, while going forward is allowed.
    EXPECT_FALSE(pages.btnLeft->isEnabled());
    EXPECT_TRUE(pages.btnRight->isEnabled());
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(pages.selectedIndex(), index);
        const bool last = index == 4;
        EXPECT_EQ(pages.btnLeft->isEnabled(), index != 0) << index;
        EXPECT_EQ(pages.btnRight->isHidden(), last) << "the last page ends the tour with a button of its own";
        QWidget *page = pages.selectedViewController();
        ASSERT_TRUE(page);
        // Page i's objectName must equal the raw value of tutorial case i, tying the page order to
        // the enum order.
        EXPECT_EQ(page->objectName(), Tutorials::rawValue(Tutorials::allCases().at(index)));
        for (QLabel *label : page->findChildren<QLabel *>()) // no key shown in place of a text
            EXPECT_FALSE(label->text().startsWith(QStringLiteral("Welcome."))) << label->text().toStdString();
        pages.btnRight->click();
    }
    EXPECT_EQ(pages.selectedIndex(), 4); // no page after the last
    pages.btnLeft->click();
    EXPECT_EQ(pages.selectedIndex(), 3);
    EXPECT_FALSE(pages.btnRight->isHidden());

    // The selection is set directly, without the buttons, to reach the last page and its own OK
    // button.
    pages.setSelectedIndex(4);
    auto *lastPage = dynamic_cast<WelcomeLastPageViewController *>(pages.selectedViewController());
    ASSERT_TRUE(lastPage);
    lastPage->okButton->click();
    EXPECT_FALSE(welcome->isVisible());
}

TEST(Onboarding, HelpOpensTheTourAtItsFirstPageWithPicturesOfTheBarAsItIs)
{
    ShellHarness shell;
    ShellScenes::registerAll();
    // A custom category is added and the image category is hidden, so the pictures must follow the
    // bar as it really is rather than a fixed default.
    shell.categories->add(PBCategory(std::nullopt, QStringLiteral("Work"), QColor(0x12, 0x34, 0x56), QColor(Qt::white),
                                     PBDefaultCategory::custom, false, false));
    // Index 3 is expected to hold the image category in the default order; the ASSERT stops the
    // test if that order differs.
    PBCategory images = *shell.categories->categoryAt(3);
    ASSERT_EQ(images.type(), PBDefaultCategory::image);
    images.setHidden(true);
    // The copy's hidden flag only reaches the store through update.
    shell.categories->update(images);
    AppDelegate &delegate = shell.makeDelegate();
    ASSERT_TRUE(delegate.showWelcomeWindow());
    auto *welcome = qobject_cast<WelcomeWindowController *>(delegate.welcomeWindowController.data());
    ASSERT_TRUE(welcome);
    PBPageController &pages = *welcome->pageController();

    // The bar's shown rows, in order and in their colors.
    QList<PBCategory> shown;
    // The expected rows are read back from the manager after both changes, keeping only rows that
    // are not hidden.
    for (const PBCategory &category : shell.categories->categories()) {
        if (!category.isHidden())
            shown.append(category);
    }
    for (int index = 0; index < 5; ++index) {
        auto *page = qobject_cast<WelcomePageViewController *>(pages.selectedViewController());
        ASSERT_TRUE(page);
        const TutorialIllustration &picture = *page->picture;
        // Every page must draw exactly one row per shown category.
        ASSERT_EQ(picture.rows().size(), shown.size()) << index;
        // The widget is rendered to an image so the pixel colors can be sampled.
        const QImage drawn = page->picture->grab().toImage();
        for (int row = 0; row < shown.size(); ++row) {
            EXPECT_EQ(picture.rows().at(row).kind, shown.at(row).type());
            if (index == 1 && row == 2)
                continue; // the row the drag page shows lifted out
            // Near the row's start: the pointer some pictures draw points at a row's middle.
            const QRectF place = picture.rowRect(row);
            // The sample is 4 pixels right of the row's left edge, at its vertical centre, and
            // must match the category's background color.
            EXPECT_EQ(drawn.pixelColor(QPointF(place.left() + 4, place.center().y()).toPoint()).rgb(),
                      shown.at(row).backgroundColor().rgb())
                << "page " << index << ", row " << row;
        }
        // The tour moves forward through the controller here instead of the right button.
        pages.navigateForward();
    }
    EXPECT_EQ(pages.selectedIndex(), 4);

    // Closed on the last page, Help opens it at the first one again.
    welcome->close();
    // Showing the window again after a close on page 4 must reset the controller to page 0.
    ASSERT_TRUE(delegate.showWelcomeWindow());
    EXPECT_EQ(pages.selectedIndex(), 0);
    ASSERT_TRUE(pages.selectedViewController());
    EXPECT_TRUE(pages.selectedViewController()->isVisible());
    EXPECT_EQ(pages.selectedViewController()->objectName(), QStringLiteral("sideBar"));
    EXPECT_FALSE(pages.btnLeft->isEnabled());
    EXPECT_FALSE(pages.btnRight->isHidden());
    welcome->close();
}

TEST(Onboarding, TheFirstRunFlagWaitsForAWelcomeWindowThatWasShown)
{
    ShellHarness shell;
    // With the Welcome scene gone, the first launch cannot show the window, so the first-run flag
    // must stay unset.
    SceneRegistry::shared().removeScene(QStringLiteral("Welcome"), QStringLiteral("welcomeWindowController"));
    AppDelegate &first = shell.makeDelegate();
    first.applicationDidFinishLaunching();
    EXPECT_FALSE(TaviSettings::shared().alreadyShowTutorial());
    first.applicationWillTerminate();

    // Once the scene is registered again, a second launch in the same home shows the window and
    // only then sets the flag.
    ShellScenes::registerAll();
    AppDelegate &second = shell.makeDelegate();
    second.applicationDidFinishLaunching();
    ASSERT_TRUE(second.welcomeWindowController);
    EXPECT_TRUE(second.welcomeWindowController->isVisible());
    EXPECT_TRUE(TaviSettings::shared().alreadyShowTutorial());
    second.applicationWillTerminate();
}

TEST(WhatsNew, ReportsTheTimeItWasOpenOncePerShowing)
{
    RecordedEvents events;
    auto window = makeScene("Whatsnew", "WhatsnewWindowController");
    ASSERT_TRUE(dynamic_cast<WhatsnewWindowController *>(window.get()));
    // A close before any show must not report a session.
    window->close(); // never shown: nothing to report
    EXPECT_TRUE(events.named(QStringLiteral("WhatsNew_Session")).isEmpty());

    window->show();
    // The condition is never true, so this only pumps events for about 120 ms, which sets the
    // lower bound checked on the duration below.
    waitUntil([] { return false; }, 120);
    window->close();
    // A second close of a window already closed must not report a second session.
    window->close();
    const auto sessions = events.named(QStringLiteral("WhatsNew_Session"));
    ASSERT_EQ(sessions.size(), 1);
    bool isNumber = false;
    // The duration is stored as text and must parse as a number of seconds.
    const double seconds = sessions.first().properties.value(QStringLiteral("duration")).toDouble(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_GE(seconds, 0.12);
    EXPECT_LT(seconds, 60.0);

    // Each new showing reports its own session, making two in total.
    window->show();
    window->close();
    EXPECT_EQ(events.named(QStringLiteral("WhatsNew_Session")).size(), 2);
}

TEST(WhatsNew, TheContentIsStyledToItsVeryEndAndTheButtonOpensTheSite)
{
    // A fresh home gives empty settings, so no service base URL is set when the test starts.
    ScopedXdgHome home;
    RecordedEvents events;
    auto window = makeScene("Whatsnew", "WhatsnewWindowController");
    WhatsnewViewController *content = dynamic_cast<WhatsnewWindowController *>(window.get())->viewController();
    EXPECT_EQ(content->lblTitle->text(), L("WhatsNew.Title"));
    EXPECT_FALSE(content->txtViewContent->toPlainText().startsWith(QStringLiteral("WhatsNew.")));
    const QTextBlock last = content->txtViewContent->document()->lastBlock();
    // end() is past the last fragment; stepping back once gives the final fragment of the last
    // block, which shows the styling reaches the very end.
    const QTextFragment fragment = (--last.end()).fragment();
    EXPECT_EQ(fragment.charFormat().foreground().color(), QColor::fromRgbF(1.0, 1.0, 1.0, 0.847));
    EXPECT_EQ(last.blockFormat().lineHeight(), 150.0);

    // A reference dynamic_cast throws std::bad_cast if the shared workspace is not a
    // FakeWorkspace.
    auto &workspace = dynamic_cast<FakeWorkspace &>(Workspace::shared());
    const qsizetype opened = workspace.openedUrls().size();
    content->btnGo->click(); // no service configured: nothing to open
    EXPECT_EQ(workspace.openedUrls().size(), opened);
    TaviSettings::shared().setServiceBaseURL(QStringLiteral("https://maker.example"));
    content->btnGo->click();
    ASSERT_EQ(workspace.openedUrls().size(), opened + 1);
    EXPECT_EQ(workspace.openedUrls().last().host(), QStringLiteral("maker.example"));
    // Both clicks are tracked, including the one that opened nothing.
    const auto clicks = events.named(QStringLiteral("ClickMoreTools"));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks.first().properties.value(QStringLiteral("Source")), QStringLiteral("whatsnew"));
}
