/*
 * Makes the welcome window: a fixed 640 by 500 top-level window filled edge to edge by the page
 * controller.
 */
#include "shell/WelcomeWindowController.h"

#include "controls/WindowKeys.h"
#include "platform/Strings.h"
#include "shell/PBPageController.h"

#include <QVBoxLayout>

WelcomeWindowController::WelcomeWindowController(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("welcomeWindowController"));
    setWindowTitle(L("Welcome.Window.Title"));
    // Closing only hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_pageController = new PBPageController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pageController);
    setFixedSize(640, 500);
    WindowKeys::closeOnEscape(this);
    WindowKeys::pressDefaultButtonOnReturn(this);
}
