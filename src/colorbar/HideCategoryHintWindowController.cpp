/*
 * Builds a small always-on-top window with a bold title, a wrapped message, a check box and two
 * buttons, and connects each control to one action. The check box stores the opposite of its state
 * in the shared settings' hide-category-tips flag. The preferences button asks the shell seams to
 * open the preferences at the category tab and then closes the window. The confirm button only
 * closes it.
 */
#include "colorbar/HideCategoryHintWindowController.h"

#include "controls/WindowKeys.h"
#include "core/TaviSettings.h"
#include "platform/Strings.h"
#include "shell/ShellSeams.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HideCategoryHintWindowController::HideCategoryHintWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("HideCategoryHintWindowController"));
    // With this attribute, each close() below also deletes the window, so the hint is gone after
    // either button action.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(L("ColorBar.HideHint.windowTitle"));
    auto *title = new QLabel(L("ColorBar.HideHint.title"), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Scales the label's own point size by 1.15, e.g. 12 pt becomes 13.8 pt, rather than setting a
    // fixed size.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    auto *message = new QLabel(L("ColorBar.HideHint.message"), this);
    message->setWordWrap(true);
    message->setMinimumWidth(320);
    m_notPrompt = new QCheckBox(L("ColorBar.HideHint.notPrompt"), this);
    m_notPrompt->setObjectName(QStringLiteral("notPromptBtn"));
    auto *preferences = new QPushButton(L("ColorBar.HideHint.preferences"), this);
    preferences->setObjectName(QStringLiteral("preferencesBtn"));
    auto *confirm = new QPushButton(L("ColorBar.HideHint.confirm"), this);
    confirm->setObjectName(QStringLiteral("confirmBtn"));
    confirm->setDefault(true);
    connect(m_notPrompt, &QCheckBox::toggled, this, [this] { notPromptBtnAction(); });
    connect(preferences, &QPushButton::clicked, this, [this] { preferencesBtnAction(); });
    connect(confirm, &QPushButton::clicked, this, [this] { confirmBtnAction(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_notPrompt);
    buttons->addStretch();
    buttons->addWidget(preferences);
    buttons->addWidget(confirm);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    WindowKeys::closeOnEscape(this);
    WindowKeys::pressDefaultButtonOnReturn(this);
}

void HideCategoryHintWindowController::notPromptBtnAction()
{
    // Checked means "do not prompt", so the stored flag is the negation: checking the box stores
    // false.
    TaviSettings::shared().setNeedShowHideCategoryTips(!m_notPrompt->isChecked());
}

void HideCategoryHintWindowController::preferencesBtnAction()
{
    ShellSeams &seams = ShellSeams::shared();
    // Each seam is optional; an unset one is skipped, and the window still closes.
    if (seams.showPreferencesWindow)
        seams.showPreferencesWindow();
    if (seams.selectPreferencesTab)
        seams.selectPreferencesTab(kCategoryTab);
    // Its work is done there; above the preferences it would hide them.
    close();
}

void HideCategoryHintWindowController::confirmBtnAction() { close(); }
