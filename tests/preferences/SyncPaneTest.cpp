/*
 * Drives the sync preferences pane through its public calls and through child widgets found by
 * object name, then checks the app settings, the shared store and the sync folder. Before each
 * test the fixture creates a sync subfolder in a temporary directory and clears the saved folder
 * and key. After each test it turns cloud sync off and calls setupContainer on the shared store,
 * so one test's sync state does not carry into the next. Tests that switch sync on wait until the
 * pane is no longer busy before reading any result.
 */
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "core/sync/SyncFolder.h"
#include "core/sync/SyncSettings.h"
#include "preferences/SyncPaneViewController.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

class SyncPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(folder());
        SyncSettings::setFolder({});
        SyncSettings::setKey(SyncKey());
    }
    void TearDown() override
    {
        TaviSettings::shared().setEnableCloudSync(false);
        CoreDataStack::shared().setupContainer();
    }
    // The folder sits inside m_root, so it is removed along with the QTemporaryDir when the
    // fixture is destroyed.
    QString folder() const { return m_root.path() + QStringLiteral("/sync"); }
    QString errorText(SyncPaneViewController &pane)
    {
        // The pane must have a QLabel named syncErrorLabel, because the pointer returned by
        // findChild is used directly.
        return pane.findChild<QLabel *>(QStringLiteral("syncErrorLabel"))->text();
    }

    QTemporaryDir m_root;
};

TEST_F(SyncPaneTest, TurningSyncOnSetsUpTheFolderAndOffStopsIt)
{
    SyncPaneViewController pane;
    // In this first attempt no folder is chosen yet, so sync must stay off and an error must be
    // shown.
    pane.setSyncEnabled(true);
    EXPECT_FALSE(TaviSettings::shared().enableCloudSync());
    EXPECT_FALSE(errorText(pane).isEmpty()); // no folder chosen yet

    pane.chooseFolder(folder());
    pane.findChild<QLineEdit *>(QStringLiteral("syncPassphraseField"))->setText(QStringLiteral("a passphrase"));
    pane.setSyncEnabled(true);
    // Enabling sync finishes later, so the test polls isBusy for up to 20 seconds before checking
    // the settings, the mirroring, the key and the folder status.
    ASSERT_TRUE(waitUntil([&] { return !pane.isBusy(); }, 20000));
    EXPECT_TRUE(TaviSettings::shared().enableCloudSync());
    EXPECT_TRUE(CoreDataStack::shared().isMirroring());
    EXPECT_TRUE(SyncSettings::key().isValid());
    EXPECT_EQ(SyncFolder(folder()).status().status, CloudAccountStatus::Available);
    // After a successful join the passphrase field is emptied.
    EXPECT_TRUE(pane.findChild<QLineEdit *>(QStringLiteral("syncPassphraseField"))->text().isEmpty());

    // Switching sync off is checked right away, with no wait.
    pane.setSyncEnabled(false);
    EXPECT_FALSE(TaviSettings::shared().enableCloudSync());
    EXPECT_FALSE(CoreDataStack::shared().isMirroring());
}

TEST_F(SyncPaneTest, AWrongPassphraseIsShownAndSyncStaysOff)
{
    // The folder is joined beforehand with a different passphrase, so the pane's later join with
    // "a wrong one" cannot match it.
    ASSERT_TRUE(SyncFolder(folder()).join(QStringLiteral("the right one"), SyncKey::Cost::minimal()).key);
    SyncPaneViewController pane;
    pane.chooseFolder(folder());
    pane.findChild<QLineEdit *>(QStringLiteral("syncPassphraseField"))->setText(QStringLiteral("a wrong one"));
    pane.setSyncEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !pane.isBusy(); }, 20000));
    EXPECT_FALSE(TaviSettings::shared().enableCloudSync());
    EXPECT_FALSE(errorText(pane).isEmpty());
    // The checkbox must be unchecked again, not just the stored setting.
    EXPECT_FALSE(pane.findChild<QCheckBox *>(QStringLiteral("syncEnableBox"))->isChecked());
}

TEST_F(SyncPaneTest, TheFolderDialogOpensInTheHomeFolderOrTheChosenOne)
{
    SyncPaneViewController pane;
    pane.show();
    QPushButton *choose = pane.findChild<QPushButton *>(QStringLiteral("syncChooseButton"));
    ASSERT_NE(choose, nullptr);
    // The file dialog is expected to run modally, so click() returns only after the dialog closes.
    // The zero-delay timer is queued before the click and runs inside that modal loop. It waits
    // for a QFileDialog to become the active modal widget, records its directory and rejects it,
    // which lets click() return. If no dialog shows up, shown stays empty.
    const auto openedIn = [&] {
        QString shown;
        QTimer::singleShot(0, &pane, [&] {
            waitUntil([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; });
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                shown = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        choose->click();
        return shown;
    };
    // Started from a folder that is not the home one, as a desktop launcher may start it.
    const QString saved = QDir::currentPath();
    // The working directory is moved to the temporary root, so a dialog that fell back to the
    // current directory would show that directory instead of home.
    QDir::setCurrent(m_root.path());
    EXPECT_EQ(openedIn(), QDir::homePath());
    pane.chooseFolder(folder());
    EXPECT_EQ(openedIn(), folder());
    QDir::setCurrent(saved);
    // The rejected second dialog must leave the folder chosen on the line before it unchanged.
    EXPECT_EQ(SyncSettings::folder(), folder()) << "a dialog left without a choice changes nothing";
}
