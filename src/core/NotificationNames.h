#pragma once
// The notifications the subsystems exchange through NotificationCenter, each name tied to the type
// of its payload (NotificationPayloads.h): posting or observing one with another type does not
// compile.

#include "core/NotificationPayloads.h"
#include "core/TaviSettings.h"
#include "platform/NotificationCenter.h"

#include <QString>

#include <optional>

class QScreen;

namespace NotificationName {
// Distributed between TaviPaste and its login helper (DistributedNotificationCenter, not this
// bus); the object is TaviPaste's application id.
inline const QString killLauncher = QStringLiteral("killLauncher");
inline const QString killHelper = QStringLiteral("killHelper");

using NotificationPayload::ItemChanges;

// History.
inline const NotificationTopic<ItemChanges> historyDidAddNewItem{QStringLiteral("historyDidAddNewItem")};
inline const NotificationTopic<ItemChanges> historyItemDidUpdate{QStringLiteral("historyItemDidUpdate")};
// The category cleared; none after a clear of more than one.
inline const NotificationTopic<std::optional<PBCategory>> historyItemsDidClear{QStringLiteral("historyItemsDidClear")};
inline const NotificationTopic<PBItem> historyItemDidDelete{QStringLiteral("historyItemDidDelete")};
inline const NotificationTopic<PBItem> historyItemDidDeleteFromHUD{QStringLiteral("historyItemDidDeleteFromHUD")};

// Categories.
inline const NotificationTopic<PBCategory> categorySettingsUpdated{QStringLiteral("categorySettingsUpdated")};
inline const NotificationTopic<> categoryActiveStatusChanged{QStringLiteral("categoryActiveStatusChanged")};
inline const NotificationTopic<PBItem> categoryTagStatusChanged{QStringLiteral("categoryTagStatusChanged")};
inline const NotificationTopic<> categoryHideChanged{QStringLiteral("categoryHideChanged")};
inline const NotificationTopic<> categoryLockChanged{QStringLiteral("categoryLockChanged")};
inline const NotificationTopic<> didRemovedCustomCategory{QStringLiteral("didRemovedCustomCategory")};
inline const NotificationTopic<> categoryListLiteModeChanged{QStringLiteral("categoryListLiteModeChanged")};

// Color bar settings: the new value.
inline const NotificationTopic<bool> colorBarAutoHideSwitch{QStringLiteral("colorBarAutoHideSwitch")};
inline const NotificationTopic<bool> colorBarShowWhenMouseEntered{QStringLiteral("colorBarShowWhenMouseEntered")};
inline const NotificationTopic<bool> colorBarShowWhenEnteredFullscreen{
    QStringLiteral("colorBarShowWhenEnteredFullscreen")};
inline const NotificationTopic<double> colorBarDelayChanged{QStringLiteral("colorBarDelayChanged")}; // seconds
inline const NotificationTopic<PBColorBarAppearance> colorBarAppearanceChanged{
    QStringLiteral("colorBarAppearanceChanged")};
inline const NotificationTopic<PBColorBarSize> colorBarSizeChanged{QStringLiteral("colorBarSizeChanged")};
inline const NotificationTopic<PBColorBarPosition> colorBarPositionChanged{QStringLiteral("colorBarPositionChanged")};
inline const NotificationTopic<PBColorBarDisplayScreenOption> colorBarScreenOptionChanged{
    QStringLiteral("colorBarScreenOptionChanged")};
inline const NotificationTopic<> colorBarCategoryChanged{QStringLiteral("colorBarCategoryChanged")};
inline const NotificationTopic<> colorBarMouseEntered{QStringLiteral("colorBarMouseEntered")};
inline const NotificationTopic<> colorBarMouseExited{QStringLiteral("colorBarMouseExited")};
// The screen the color bar follows now.
inline const NotificationTopic<QScreen *> activeScreenDidChange{QStringLiteral("activeScreenDidChange")};

// Store and sync.
inline const NotificationTopic<> remoteDataChanged{QStringLiteral("remoteDataChanged")};
inline const NotificationTopic<> cloudSyncStateChanged{QStringLiteral("cloudSyncStateChanged")};

// Shell.
inline const NotificationTopic<QString> needCheckAuthorize{QStringLiteral("needCheckAuthorize")}; // folder path
inline const NotificationTopic<> disableQuickPaste{QStringLiteral("disableQuickPaste")};
inline const NotificationTopic<> didChangedPasteEnableState{QStringLiteral("didChangedPasteEnableState")};
} // namespace NotificationName
