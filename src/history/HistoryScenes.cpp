/*
 * Registers the history scenes and the HUD nib with the shared scene registry, after the shell's
 * own, then fills the shell's seams with callbacks into the history windows. Through these
 * callbacks the shell can toggle the quick-paste panel, close the category list, close open note
 * editors and end every link preview's web page, without calling these classes itself.
 */
#include "history/HistoryScenes.h"

#include "controls/SceneRegistry.h"
#include "history/CategoryNoteWindowController.h"
#include "history/CategoryWindowController.h"
#include "history/CopyEffectHUDWindowController.h"
#include "history/LinkContentViewController.h"
#include "history/PBHUDWindowController.h"
#include "shell/ShellScenes.h"
#include "shell/ShellSeams.h"

#include <QApplication>

namespace HistoryScenes {

void registerAll()
{
    ShellScenes::registerAll();
    SceneRegistry &registry = SceneRegistry::shared();
    registry.registerScene(QStringLiteral("PBHUD"), QStringLiteral("PBHUDWindowController"),
                           [] { return new PBHUDWindowController; });
    registry.registerNib(QStringLiteral("HUDWindowController"),
                         [] { return std::vector<QObject *>{new CopyEffectHUDWindowController}; });
    registry.registerScene(QStringLiteral("Main"), QStringLiteral("CategoryWindowController"),
                           [] { return new CategoryWindowController; });
    ShellSeams &seams = ShellSeams::shared();
    seams.toggleQuickPastePanel = [] { PBHUDWindowController::toggle(); };
    seams.closeCategoryList = [] {
        if (CategoryWindowController *list = sharedCategoryWindowController())
            list->close();
    };
    // Stops at the first visible note editor whose close() returns false and returns false, so the
    // caller learns an editor stayed open. It returns true when every visible editor closed or
    // when none was open.
    seams.closeNoteEditors = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *editor = qobject_cast<CategoryNoteWindowController *>(window);
            if (editor && editor->isVisible() && !editor->close())
                return false;
        }
        return true;
    };
    seams.endWebPages = &LinkContentViewController::endPages;
}

} // namespace HistoryScenes
