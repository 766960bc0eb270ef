#include "preferences/PreferencesScenes.h"

#include "controls/SceneRegistry.h"
#include "preferences/PreferencesWindowViewController.h"
#include "shell/ShellSeams.h"

namespace PreferencesScenes {

void registerAll(TaviPBManager &manager)
{
    SceneRegistry::shared().registerScene(QStringLiteral("Preferences"), QStringLiteral("PreferenceWindowController"),
                                          [&manager] { return new PreferencesWindowViewController(manager); });
    ShellSeams::shared().showPreferencesWindow = [] { showPreferencesWindow(); };
    ShellSeams::shared().selectPreferencesTab = [](int index) { return selectPreferencesTab(index); };
}

} // namespace PreferencesScenes
