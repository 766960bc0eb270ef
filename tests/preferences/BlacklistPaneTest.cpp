/*
 * Tests the ignored-applications pane. It adds desktop entries by path, picks them from the
 * application picker, refuses files that are not applications, shows rows for missing and special
 * ids, and deletes selected rows. The helpers write .desktop files into the applications folder
 * under the writable generic data location, so the pane finds them as installed applications. Each
 * test starts from a PreferencesFixture and reads TaviSettings::shared() to see what the pane
 * stored.
 */
#include "PreferencesTestSupport.h"

#include "core/TaviSettings.h"
#include "preferences/ApplicationPicker.h"
#include "preferences/BlacklistViewController.h"
#include "preferences/SettingBlacklistCell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Creates the folder if it is absent, so the writes below can succeed, and returns its path on
// every call.
QString applicationsFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    return folder;
}

// Truncates any existing file so an entry can be rewritten. A failed open is reported as a test
// failure, and the path is returned anyway.
QString writeDesktopFile(const QString &name, const QByteArray &body, const QString &folder = applicationsFolder())
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
    return path;
}

// Writes a minimal application entry named after the id, with an icon name so the picker rows can
// show an icon.
QString application(const QString &id, const QString &name)
{
    return writeDesktopFile(id + QStringLiteral(".desktop"), "[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
                                                                 + "\nExec=/usr/bin/true\nIcon=editor\n");
}

// Row widgets sit in column 0, and qobject_cast yields null for anything that is not a
// SettingBlacklistCell.
SettingBlacklistCell *cellAt(BlacklistViewController &pane, int row)
{
    return qobject_cast<SettingBlacklistCell *>(pane.listTableView->cellWidget(row, 0));
}

} // namespace

TEST(BlacklistPane, AddsApplicationsByDesktopIdOnceAndCountsEachAdd)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setBlackList({});
    BlacklistViewController pane;
    RecordedEvents events;
    const QString editor = application("org.example.Editor", "Example Editor");
    QDir().mkpath(applicationsFolder() + "/vendor");
    // An entry in a subfolder takes its id from the relative path with the slash turned into a
    // dash, so vendor/tool.desktop becomes vendor-tool.
    const QString nested = writeDesktopFile("vendor/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\n");
    EXPECT_EQ(pane.addApplications({editor, nested}), QStringList({"org.example.Editor", "vendor-tool"}));
    // Adding the same entry again stores nothing new, yet an event is still recorded: two from the
    // first call plus one here makes 3.
    pane.addApplications({editor});
    EXPECT_EQ(TaviSettings::shared().storedBlackList(), QStringList({"org.example.Editor", "vendor-tool"}));
    EXPECT_EQ(events.named("Settings_Blacklist").size(), 3);
    ASSERT_EQ(pane.listTableView->rowCount(), 2);
    EXPECT_EQ(cellAt(pane, 0)->textField->text(), "Example Editor");
    EXPECT_TRUE(TaviSettings::shared().blackList().contains("org.example.Editor"));
}

TEST(BlacklistPane, ThePlusPicksInstalledApplicationsByNameAndIcon)
{
    PreferencesFixture fixture;
    application("org.example.Zebra", "Zebra Notes");
    application("org.example.Editor", "example Editor");
    application("org.example.Listed", "Already Ignored");
    writeDesktopFile("org.example.Helper.desktop",
                     "[Desktop Entry]\nType=Application\nName=Background Helper\nNoDisplay=true\nExec=true\n");
    TaviSettings::shared().setBlackList({"org.example.Listed"});
    BlacklistViewController pane;
    pane.show();

    QStringList listedNames;
    // The picker opens modally from the click below, so these checks are queued beforehand and run
    // once the event loop turns inside the dialog; waitUntil polls until the picker is active and
    // loaded.
    QTimer::singleShot(0, &pane, [&] {
        ApplicationPicker *picker = nullptr;
        waitUntil([&] {
            picker = qobject_cast<ApplicationPicker *>(QApplication::activeModalWidget());
            return picker && picker->isLoaded();
        });
        // If no picker appears, this returns early, listedNames stays empty, and the checks after
        // the click fail.
        if (!picker)
            return;
        QListWidget *list = picker->applicationList;
        for (int row = 0; row < list->count(); ++row)
            listedNames.append(list->item(row)->text());
        EXPECT_FALSE(picker->addButton->isEnabled()) << "nothing chosen yet";
        // Typing filters by name: Zebra Notes is hidden, while example Editor stays visible with
        // an icon.
        QTest::keyClicks(picker->searchField, QStringLiteral("edit"));
        QListWidgetItem *editor = nullptr;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            if (item->text() == QStringLiteral("example Editor")) {
                editor = item;
            } else if (item->text() == QStringLiteral("Zebra Notes")) {
                EXPECT_TRUE(item->isHidden()) << "typing finds by name";
            }
        }
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->isHidden());
        EXPECT_FALSE(editor->icon().isNull());
        list->setCurrentItem(editor);
        // Return on the selected row adds it, and the new id is appended after the one already
        // ignored.
        QTest::keyClick(picker->applicationList, Qt::Key_Return);
    });
    pane.addBtn->click();

    // Entries marked NoDisplay and ids that are already ignored are left out of the list.
    EXPECT_FALSE(listedNames.contains(QStringLiteral("Background Helper"))) << "menus do not list it";
    EXPECT_FALSE(listedNames.contains(QStringLiteral("Already Ignored")));
    // By name, whatever the case of its first letter.
    ASSERT_TRUE(listedNames.contains(QStringLiteral("example Editor")));
    // Plain code-point order puts 'Z' before 'e', so this order holds only if case is ignored.
    EXPECT_LT(listedNames.indexOf(QStringLiteral("example Editor")),
              listedNames.indexOf(QStringLiteral("Zebra Notes")));
    EXPECT_EQ(TaviSettings::shared().storedBlackList(), QStringList({"org.example.Listed", "org.example.Editor"}));
}

TEST(BlacklistPane, RefusesFilesThatAreNotApplicationsWithTheirReason)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setBlackList({});
    BlacklistViewController pane;
    const QString link =
        writeDesktopFile("site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    const QString nameless = writeDesktopFile("nameless.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    // The two symlinks point at each other, so resolving either one never reaches a file.
    const QString loopA = applicationsFolder() + "/loop-a.desktop";
    const QString loopB = applicationsFolder() + "/loop-b.desktop";
    QFile::link(loopB, loopA);
    QFile::link(loopA, loopB);
    const QString text = writeDesktopFile("notes.txt", "hello");
    // All five paths are refused, and each is named in lblRefusal on its own line; four line
    // breaks join five reasons.
    EXPECT_TRUE(
        pane.addApplications({link, nameless, loopA, text, applicationsFolder() + "/missing.desktop"}).isEmpty());
    EXPECT_TRUE(TaviSettings::shared().storedBlackList().isEmpty());
    const QString reasons = pane.lblRefusal->text();
    EXPECT_TRUE(reasons.contains("site.desktop")) << reasons.toStdString();
    EXPECT_TRUE(reasons.contains("nameless.desktop"));
    EXPECT_TRUE(reasons.contains("loop-a.desktop"));
    EXPECT_TRUE(reasons.contains("notes.txt"));
    EXPECT_TRUE(reasons.contains("missing.desktop"));
    EXPECT_EQ(reasons.count('\n'), 4);
}

TEST(BlacklistPane, ARowOfAGoneApplicationShowsItsOwnId)
{
    PreferencesFixture fixture;
    application("org.example.Present", "Present App");
    // An installed app shows its name. An unknown id shows itself, a not-installed note and a
    // fallback icon. The keychain-access constant shows a group label.
    TaviSettings::shared().setBlackList({"org.example.Present", "org.example.Gone", TaviSettings::kKeychainAccessId});
    BlacklistViewController pane;
    ASSERT_EQ(pane.listTableView->rowCount(), 3);
    EXPECT_EQ(cellAt(pane, 0)->textField->text(), "Present App");
    EXPECT_EQ(cellAt(pane, 1)->textField->text(), "org.example.Gone");
    EXPECT_EQ(cellAt(pane, 1)->idField->text(), "Not installed");
    EXPECT_FALSE(cellAt(pane, 1)->appIconView->pixmap().isNull());
    EXPECT_EQ(cellAt(pane, 2)->textField->text(), "Password and key managers");
    EXPECT_EQ(pane.listTableView->rowHeight(0), SettingBlacklistCell::kRowHeight);
}

TEST(BlacklistPane, DeletesExactlyTheSelectedRows)
{
    PreferencesFixture fixture;
    TaviSettings::shared().setBlackList({"a", "b", "c", "d"});
    BlacklistViewController pane;
    // Multi-selection makes selectRow add rows instead of replacing the selection; rows 1 and 3
    // hold b and d.
    pane.listTableView->setSelectionMode(QAbstractItemView::MultiSelection);
    pane.listTableView->selectRow(1);
    pane.listTableView->selectRow(3);
    pane.clickDeleteBtn();
    EXPECT_EQ(TaviSettings::shared().storedBlackList(), QStringList({"a", "c"}));
    EXPECT_EQ(pane.listTableView->rowCount(), 2);
}

TEST(BlacklistPane, ACopyInAnIgnoredApplicationIsNotRecorded)
{
    PreferencesFixture fixture;
    // The editor's id is added as an ignored application, and then text is copied in the shell, so
    // the manager must record no item.
    const QString id = ShellHarness::editor().bundleIdentifier;
    ASSERT_FALSE(id.isEmpty());
    BlacklistViewController pane;
    pane.addApplications({application(id, "Editor")});
    fixture.shell.copyText("secret");
    EXPECT_EQ(fixture.shell.manager->itemCount(), 0);
}
