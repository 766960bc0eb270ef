/*
 * Registers a factory that builds the preferences window, and points the shell's show-window and
 * select-tab entries at this module's functions. The factory captures the manager and the settings
 * by reference, so both must outlive every window it creates.
 */
#include "preferences/PreferencesScenes.h"

#include "controls/SceneRegistry.h"
#include "preferences/PreferencesWindowViewController.h"
#include "shell/ShellSeams.h"

namespace PreferencesScenes {

void registerAll(TaviPBManager &manager, TaviSettings &settings)
{
    SceneRegistry::shared().registerScene(
        QStringLiteral("Preferences"), QStringLiteral("PreferenceWindowController"),
        [&manager, &settings] { return new PreferencesWindowViewController(manager, settings); });
    ShellSeams::shared().showPreferencesWindow = [] { showPreferencesWindow(); };
    ShellSeams::shared().selectPreferencesTab = [](int index) { return selectPreferencesTab(index); };
}

} // namespace PreferencesScenes
