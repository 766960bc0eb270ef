/*
 * Builds the preferences tabs from a fixed table, where each entry gives a pane, a localisation
 * key and an analytics identifier. A tab's index is its position in that table, so the order must
 * match the Tab enum. The identifier is stored on the tab bar as tab data, and tabDidChange reads
 * it back on each tab switch and reports it.
 */
#include "preferences/PreferenceTabViewController.h"

#include "controls/LocKey.h"
#include "platform/Analytics.h"
#include "platform/Strings.h"
#include "preferences/BlacklistViewController.h"
#include "preferences/CategoryPreferencesViewController.h"
#include "preferences/CategorySettingViewController.h"
#include "preferences/GeneralSettingsViewController.h"
#include "preferences/ShortCutSettingsViewController.h"
#include "preferences/SyncPaneViewController.h"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

PreferenceTabViewController::PreferenceTabViewController(TaviPBManager &manager, TaviSettings &settings,
                                                         QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PreferenceTabViewController"));
    setDocumentMode(false);
    struct TabItem {
        QWidget *pane;
        const char *label;
        const char *identifier;
    };
    // The panes are created without a parent; addTab reparents each one to this tab widget, which
    // then owns it.
    const TabItem items[] = {
        {new GeneralSettingsViewController(manager, settings), "Settings.Tab.General", "general"},
        {new CategoryPreferencesViewController, "Settings.Tab.Apperance", "appearance"},
        {new CategorySettingViewController, "Settings.Tab.Category", "category"},
        {new ShortCutSettingsViewController, "Settings.Tab.Shortcuts", "shortcuts"},
        {new BlacklistViewController, "Settings.Tab.Blacklist", "blacklist"},
        {makeSyncPane(), "Settings.Tab.Sync", "sync"},
    };
    for (const TabItem &item : items) {
        // The tab is added with an empty title; LocKey::setTab is then given the tab's
        // localisation key.
        const int index = addTab(item.pane, QString());
        LocKey::setTab(this, index, QString::fromLatin1(item.label));
        setTabIdentifier(index, QString::fromLatin1(item.identifier));
    }
    connect(this, &QTabWidget::currentChanged, this, &PreferenceTabViewController::tabDidChange);
}

void PreferenceTabViewController::setSelectedTabViewItemIndex(int index)
{
    // A negative index or one past the last tab is ignored, and the current tab stays selected.
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

QString PreferenceTabViewController::tabIdentifier(int index) const
{
    const QVariant identifier = tabBar()->tabData(index);
    // Only string data counts as an identifier. A tab with no data (an invalid QVariant) or with
    // other data yields an empty string.
    return identifier.metaType().id() == QMetaType::QString ? identifier.toString() : QString();
}

void PreferenceTabViewController::setTabIdentifier(int index, const QString &identifier)
{
    // An empty identifier clears the tab data instead of storing an empty string, so tabIdentifier
    // returns empty for it either way.
    tabBar()->setTabData(index, identifier.isEmpty() ? QVariant() : QVariant(identifier));
}

void PreferenceTabViewController::tabDidChange(int index)
{
    // currentChanged passes -1 when no tab is current. That case and a tab without an identifier
    // are both reported as "na".
    const QString identifier = index >= 0 ? tabIdentifier(index) : QString();
    Analytics::trackEvent(QStringLiteral("Preference"),
                          {{QStringLiteral("tab"), identifier.isEmpty() ? QStringLiteral("na") : identifier}});
}

QWidget *PreferenceTabViewController::makeSyncPane() { return new SyncPaneViewController; }
