/*
 * One shared panel tells the user that the program cannot send keystrokes, so a paste was turned
 * into a copy. copyInsteadOfPasting asks the clipboard manager for the copy, shows paste feedback
 * only if the copy succeeds, and presents the panel right away. The default button only closes the
 * window. Cancel asks whether to turn quick paste off and then opens the preferences. Help records
 * an analytics event and opens a page whose address is a localized string.
 */
#include "shell/AccessibilityPermissionWindowController.h"

#include "capture/TaviPBManager.h"
#include "controls/DesktopOpening.h"
#include "core/Alert.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "shell/ShellSeams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QUrl quickPasteHelpUrl()
{
    // An address that does not parse strictly, or has no scheme, gives an empty URL, so Help then
    // opens nothing.
    const QUrl url(L("Server.Page.Quickpastehelp"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

} // namespace

AccessibilityPermissionWindowController &AccessibilityPermissionWindowController::shared()
{
    // Created on the first call and never deleted, so the panel lives as long as the program; the
    // static's initialization runs once even across threads.
    static auto *controller = new AccessibilityPermissionWindowController;
    return *controller;
}

AccessibilityPermissionWindowController::AccessibilityPermissionWindowController(QWidget *parent)
    : RoundedPanelWindow(8, parent)
{
    setObjectName(QStringLiteral("AccessibilityPermissionWindowController"));
    setWindowTitle(L("Accessibility.Permission.Title"));

    auto *title = new QLabel(L("Accessibility.Permission.Title"), this);
    setTitleLabel(title);
    messageLabel = new QLabel(L("Accessibility.Permission.Message"), this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);
    permissionImgView = new QLabel(this);
    permissionImgView->setObjectName(QStringLiteral("permissionImgView"));
    permissionImgView->setAlignment(Qt::AlignCenter);

    openBtn = new QPushButton(L("Accessibility.Permission.Open"), this);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    cancelBtn = new QPushButton(L("Accessibility.Permission.Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    helpBtn = new QPushButton(L("Accessibility.Permission.Help"), this);
    helpBtn->setObjectName(QStringLiteral("helpBtn"));
    connect(openBtn, &QPushButton::clicked, this, &AccessibilityPermissionWindowController::openBtnAction);
    connect(cancelBtn, &QPushButton::clicked, this, &AccessibilityPermissionWindowController::cancelBtnAction);
    connect(helpBtn, &QPushButton::clicked, this, &AccessibilityPermissionWindowController::helpBtnAction);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(helpBtn);
    buttons->addStretch();
    buttons->addWidget(cancelBtn);
    buttons->addWidget(openBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(messageLabel);
    layout->addWidget(permissionImgView);
    layout->addLayout(buttons);
    // Called last, as it uses the buttons and the image label made above.
    windowDidLoad();
}

void AccessibilityPermissionWindowController::windowDidLoad()
{
    openBtn->setDefault(true);
    openBtn->setFocus();
    // The image's name is a localized string, so each language can pick its own picture.
    const QString imagePath = QStringLiteral(":/assets/images/%1.png").arg(L("Accessibility.Permission.ImageName"));
    if (QPixmap picture(imagePath); !picture.isNull()) {
        // Drawn at twice the size it is shown at, so it stays sharp on high-density screens.
        picture.setDevicePixelRatio(2.0);
        permissionImgView->setPixmap(picture);
    } else {
        // A missing image is hidden rather than left as an empty gap.
        permissionImgView->hide();
    }
    // Fitted to its width before centering, so it is centered at its final size.
    fitToWidth(kPreferredWidth);
    center();
}

void AccessibilityPermissionWindowController::copyInsteadOfPasting(TaviPBManager &manager, const QList<PBItem> &items,
                                                                   const std::optional<PBCategory> &category)
{
    LOG_DEBUG("pasteItem(at:)", QStringLiteral("Please allow accessibility API access to this app."));
    // A copy-out that failed has told the user already.
    manager.copy(items, category, [count = int(items.size())](bool copied) {
        if (!copied)
            return;
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->showFeedback(OperationType::paste, false, count);
    });
    // Shown at once, without waiting for the copy's result.
    shared().present();
}

void AccessibilityPermissionWindowController::present()
{
    center(); // before it is shown, so it is mapped once, there
    showWindow();
    makeKeyAndOrderFront();
}

void AccessibilityPermissionWindowController::openBtnAction() { openAccessibilitySettings(); }

void AccessibilityPermissionWindowController::cancelBtnAction() { confirmDisableQuickPaste(); }

void AccessibilityPermissionWindowController::helpBtnAction() { openQuickPasteHelp(); }

// This desktop has no settings pane that grants sending keys (the X server's XTEST extension
// does): the window's default button only closes it; help explains the rest.
void AccessibilityPermissionWindowController::openAccessibilitySettings() { close(); }

void AccessibilityPermissionWindowController::confirmDisableQuickPaste()
{
    showAlert(L("Accessibility.Permission.Alert.Title"), L("Accessibility.Permission.Alert.Message"),
              L("Accessibility.Permission.Alert.Confirm"), L("Accessibility.Permission.Alert.Cancel"), nullptr,
              AlertStyle::informational, [this](ModalResponse response) {
                  // Only the first button, the confirm one, turns quick paste off; either answer
                  // closes the panel.
                  if (response == ModalResponse::alertFirstButtonReturn) {
                      TaviSettings::shared().setQuickPasteEnable(false);
                      auto &seams = ShellSeams::shared();
                      if (seams.showPreferencesWindow)
                          seams.showPreferencesWindow();
                      // The notification is posted only if the tab-selection hook exists and
                      // reports that it selected tab 0.
                      if (seams.selectPreferencesTab && seams.selectPreferencesTab(0))
                          NotificationCenter::defaultCenter().post(NotificationName::disableQuickPaste);
                  }
                  close();
              });
}

void AccessibilityPermissionWindowController::openQuickPasteHelp()
{
    Analytics::trackEvent(QStringLiteral("ClickQuickPasteHelp"),
                          {{QStringLiteral("source"), QStringLiteral("Permission_Alert")}});
    // The analytics event is recorded even when there is no address to open.
    if (const QUrl url = quickPasteHelpUrl(); !url.isEmpty())
        DesktopOpening::open(url, DesktopOpening::Kind::webPage);
}
