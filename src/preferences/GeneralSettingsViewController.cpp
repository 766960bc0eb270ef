/*
 * Builds and runs the general preferences pane: the constructor lays out the controls section by
 * section through PaneLayout, connects each one to a handler, and then loads every control from
 * TaviSettings. The plain Bool check boxes are driven by the kBoolSettings table of member
 * pointers, so one loop connects them all and reloadFromSettings sets them all. Any change to the
 * auto-clean rule (the include boxes, the clear type, the on/off box, the keep-last count) goes
 * through changeAutoCleanRule. That function gives AutoCleanRuleChange a proposed rule, a callback
 * that stores the setting, and a callback that reloads the pane. reloadFromSettings runs at
 * construction and on every show, so the controls follow values that were stored elsewhere. The
 * remaining handlers write one setting directly and send an analytics event.
 */
#include "preferences/GeneralSettingsViewController.h"

#include "capture/TaviPBManager.h"
#include "controls/AccessibleNames.h"
#include "controls/DesktopOpening.h"
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "core/TPBookMarkCacher.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/KeyEventPoster.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "preferences/AutoCleanRuleChange.h"
#include "preferences/PaneLayout.h"
#include "preferences/ValueStepperField.h"
#include "shell/AccessibilityPermissionWindowController.h"
#include "shell/AppDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

// Formats a stored Bool for the "enable" analytics parameter; onOff gives the alternative spelling
// chosen per row by BoolSetting::onOffValues.
QString trueFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

// A check box that writes one Bool setting and sends one event.
struct BoolSetting {
    // Pointer to a controller member, resolved with this->* so a single static table serves every
    // controller instance.
    QCheckBox *GeneralSettingsViewController::*box;
    // Read back after storing, so analytics reports the value the settings actually hold rather
    // than the box state.
    bool (TaviSettings::*get)() const;
    void (TaviSettings::*set)(const bool &);
    // Analytics event name; all four auto-clean include rows share "Settings_AutoCleanUp".
    const char *event;
    bool onOffValues; // "on"/"off" instead of "true"/"false"
};

// The constructor's click handler picks out the four include rows by comparing box pointers and
// sends them through the auto-clean rule proposal; every other row is stored directly.
const BoolSetting kBoolSettings[] = {
    {&GeneralSettingsViewController::ignoreDirectoryBtn, &TaviSettings::ignoreDirectory,
     &TaviSettings::setIgnoreDirectory, "Setting_ignoreDirectory_change", false},
    {&GeneralSettingsViewController::ignoreFileBtn, &TaviSettings::ignoreFile, &TaviSettings::setIgnoreFile,
     "Setting_ignoreFile_change", false},
    {&GeneralSettingsViewController::ignoreImageBtn, &TaviSettings::ignoreImage, &TaviSettings::setIgnoreImage,
     "Setting_ignoreImage_change", false},
    {&GeneralSettingsViewController::ignoreWhiteSpaceBtn, &TaviSettings::ignoreWhiteSpace,
     &TaviSettings::setIgnoreWhiteSpace, "Setting_ignoreWhiteSpace_change", false},
    {&GeneralSettingsViewController::ignoreDataFromOtherDevicesBtn, &TaviSettings::ignoreDataFromOtherDevices,
     &TaviSettings::setIgnoreDataFromOtherDevices, "Setting_ignoreDataFromOtherDevices_change", false},
    {&GeneralSettingsViewController::autoSaveNoteBtn, &TaviSettings::enableAutoSaveNote,
     &TaviSettings::setEnableAutoSaveNote, "Setting_enableAutoSaveNote_change", false},
    {&GeneralSettingsViewController::checkboxEnableSound, &TaviSettings::needPlaySound, &TaviSettings::setNeedPlaySound,
     "Settings_Sound", true},
    {&GeneralSettingsViewController::includeStickyBtn, &TaviSettings::autoCleanIncludeSticky,
     &TaviSettings::setAutoCleanIncludeSticky, "Settings_AutoCleanUp", true},
    {&GeneralSettingsViewController::includeNoteBtn, &TaviSettings::autoCleanIncludeNote,
     &TaviSettings::setAutoCleanIncludeNote, "Settings_AutoCleanUp", true},
    {&GeneralSettingsViewController::includeLockBtn, &TaviSettings::autoCleanIncludeLock,
     &TaviSettings::setAutoCleanIncludeLock, "Settings_AutoCleanUp", true},
    {&GeneralSettingsViewController::includeCustomBtn, &TaviSettings::autoCleanIncludeCustom,
     &TaviSettings::setAutoCleanIncludeCustom, "Settings_AutoCleanUp", true},
};

// The two Chinese scripts share one language name.
QString chineseTitle(const QString &code)
{
    // Any other code returns an empty string, which ocrLanguageTitle reads as "not handled here".
    if (code == QLatin1String("zh-Hans"))
        return QStringLiteral("简体中文");
    if (code == QLatin1String("zh-Hant"))
        return QStringLiteral("繁體中文");
    return QString();
}

// Stores a count the user chose when the settings hold another one, or one they cannot read: the
// field then shows the initial count, and choosing it must make it the stored one.
void storeKeepLastCount(TaviSettings &settings, int count)
{
    // With 5 stored and 5 chosen, nothing is written unless the stored count is unreadable; an
    // unreadable value is rewritten even when it equals the count shown.
    if (count != settings.historyKeepLastCount() || settings.hasUnreadableHistoryKeepLastCount())
        settings.setHistoryKeepLastCount(count);
}

void updateDayChangedObserver()
{
    // shared() can be null, and then nothing is updated.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->updateDayChangedObserver();
}

} // namespace

// Tries the Chinese names first, then the locale's native language name, and falls back to the raw
// code when QLocale does not recognise it.
QString GeneralSettingsViewController::ocrLanguageTitle(const QString &code)
{
    if (const QString chinese = chineseTitle(code); !chinese.isEmpty())
        return chinese;
    const QLocale locale(code);
    // An unrecognised code gives the C locale, whose native name is not a language name, so it is
    // treated as empty.
    QString title = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    if (title.isEmpty())
        return code;
    // title is non-empty here, so index 0 exists; for example "français" becomes "Français".
    title[0] = title.at(0).toUpper();
    return title;
}

GeneralSettingsViewController::GeneralSettingsViewController(TaviPBManager &manager, TaviSettings &settings,
                                                             QWidget *parent)
    : QWidget(parent),
      m_settings(settings)
{
    // Parented to this, so it is deleted together with the pane.
    m_ruleChange = new AutoCleanRuleChange(manager, m_settings, this);
    setObjectName(QStringLiteral("GeneralSettingsViewController"));
    // Kept as a replaceable member; configAllowAccessAction checks that it is set and treats
    // nullopt as a cancel.
    chooseFolder = [this](const QString &rootPath) -> std::optional<QString> {
        QFileDialog dialog(this, L("Authorization.Title"), rootPath);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, L("Authorization.OK"));
        // A cancelled dialog, or one with no selection, gives nullopt, so the access box is
        // unchecked again.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    PaneLayout pane(this, PaneLayout::Labels::Inline);
    pane.section(L("Settings.General.Section.Behaviour"));
    quickPasteBtn = pane.checkBox(L("Settings.General.QuickPaste"), "quickPasteBtn");
    // A flat, link-coloured button placed in its own unlabelled row beneath the quick paste box.
    auto *helpButton = new QPushButton(L("Settings.General.QuickPasteHelp"), pane.content());
    helpButton->setObjectName(QStringLiteral("helpBtn"));
    helpButton->setFlat(true);
    helpButton->setCursor(Qt::PointingHandCursor);
    helpButton->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); text-align: left; padding: 0 0 0 12px; border: none; }"));
    pane.row(QString(), helpButton);
    launchUpBtn = pane.checkBox(L("Settings.General.LaunchAtLogin"), "launchUpBtn");
    textStyleBtn = pane.checkBox(L("Settings.General.PlainText"), "textStyleBtn");
    autoSaveNoteBtn = pane.checkBox(L("Settings.General.AutoSaveNote"), "autoSaveNoteBtn");
    checkboxEnableSound = pane.checkBox(L("Settings.General.Sound"), "checkboxEnableSound");

    pane.section(L("Settings.General.Section.Ignore"));
    ignoreDirectoryBtn = pane.checkBox(L("Settings.General.IgnoreDirectory"), "ignoreDirectoryBtn");
    ignoreFileBtn = pane.checkBox(L("Settings.General.IgnoreFile"), "ignoreFileBtn");
    ignoreImageBtn = pane.checkBox(L("Settings.General.IgnoreImage"), "ignoreImageBtn");
    ignoreWhiteSpaceBtn = pane.checkBox(L("Settings.General.IgnoreWhiteSpace"), "ignoreWhiteSpaceBtn");
    ignoreDataFromOtherDevicesBtn =
        pane.checkBox(L("Settings.General.IgnoreOtherDevices"), "ignoreDataFromOtherDevicesBtn");
    ignoreDataSizeBtn = pane.checkBox(L("Settings.General.IgnoreDataSize"), "ignoreDataSizeBtn");
    {
        // The 24 px left margin indents the size field under its check box.
        auto *holder = new QWidget(pane.content());
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(24, 0, 0, 0);
        ignoreDataSizeTextfield = new ValueStepperField(ValueStepperField::Kind::Decimal, holder);
        ignoreDataSizeTextfield->setObjectName(QStringLiteral("ignoreDataSizeTextfield"));
        dataSizeTypeBtn = new QComboBox(holder);
        dataSizeTypeBtn->setObjectName(QStringLiteral("dataSizeTypeBtn"));
        // The item data 0 and 1 is the tag that changeIgnoreDataSizeType reads; 1 means MB.
        dataSizeTypeBtn->addItem(L("Settings.General.Unit.KB"), 0);
        dataSizeTypeBtn->addItem(L("Settings.General.Unit.MB"), 1);
        layout->addWidget(ignoreDataSizeTextfield, 0, Qt::AlignTop);
        // The unit combo is attached to the field as an accessory rather than added to the row
        // layout.
        ignoreDataSizeTextfield->addAccessory(dataSizeTypeBtn);
        ignoreDataSizeTextfield->lineEdit()->setAccessibleName(L("Settings.General.IgnoreDataSize"));
        AccessibleNames::labelComboBox(dataSizeTypeBtn, L("Settings.General.Unit.accessibleName"));
        layout->addStretch(1);
        pane.row(QString(), holder);
    }

    pane.section(L("Settings.General.Section.Clean"));
    enableAutoCleanBtn = pane.checkBox(L("Settings.General.AutoClean"), "enableAutoCleanBtn");
    {
        auto *holder = new QWidget(pane.content());
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(24, 0, 0, 0);
        historyClearTextfield = new ValueStepperField(ValueStepperField::Kind::Integer, holder);
        historyClearTextfield->setObjectName(QStringLiteral("historyClearTextfield"));
        historyClearPopupBtn = new QComboBox(holder);
        historyClearPopupBtn->setObjectName(QStringLiteral("historyClearPopupBtn"));
        // The order, days at index 0 and items at index 1, is relied on by reloadFromSettings
        // (rawValue of clearType), lastHistoryClearTypeChangedAction, and the singular/plural
        // relabelling below.
        historyClearPopupBtn->addItems(
            {L("Settings.General.Unit.Days.plural"), L("Settings.General.Unit.Items.plural")});
        clearNowBtn = new QPushButton(L("Settings.General.CleanNow"), holder);
        clearNowBtn->setObjectName(QStringLiteral("clearNowBtn"));
        auto *keepLast = new QLabel(L("Settings.General.KeepLast"), holder);
        keepLast->setContentsMargins(0, 4, 0, 0);
        layout->addWidget(keepLast, 0, Qt::AlignTop);
        layout->addWidget(historyClearTextfield, 0, Qt::AlignTop);
        historyClearTextfield->addAccessory(historyClearPopupBtn);
        historyClearTextfield->addAccessory(clearNowBtn);
        historyClearTextfield->lineEdit()->setAccessibleName(L("Settings.General.KeepLast"));
        AccessibleNames::labelComboBox(historyClearPopupBtn, L("Settings.General.ClearType.accessibleName"));
        layout->addStretch(1);
        pane.row(QString(), holder);
    }
    includeStickyBtn = pane.checkBox(L("Settings.General.IncludeSticky"), "includeStickyBtn", 1);
    includeNoteBtn = pane.checkBox(L("Settings.General.IncludeNote"), "includeNoteBtn", 1);
    includeLockBtn = pane.checkBox(L("Settings.General.IncludeLock"), "includeLockBtn", 1);
    includeCustomBtn = pane.checkBox(L("Settings.General.IncludeCustom"), "includeCustomBtn", 1);

    pane.section(L("Settings.General.Section.Recognition"));
    ocrLanguagePopUpBtn = pane.comboBox(L("Settings.General.OCRLanguage"), "ocrLanguagePopUpBtn", {});
    // The item data is the index into this list; reloadFromSettings and changeOCRLanguage map
    // currentIndex through the same list, so the two must stay in the same order.
    const QStringList languages = TaviUserDefaults::supportedOCRLanguages();
    for (int i = 0; i < languages.size(); ++i)
        ocrLanguagePopUpBtn->addItem(ocrLanguageTitle(languages.at(i)), i);

    // Created before its section heading and added as a row after it; reloadFromSettings hides it
    // when isIRM() is set.
    grantPermissionBox = new QWidget(pane.content());
    grantPermissionBox->setObjectName(QStringLiteral("grantPermissionBox"));
    {
        auto *layout = new QHBoxLayout(grantPermissionBox);
        layout->setContentsMargins(0, 0, 0, 0);
        allowRootFolderAccessBtn =
            new QCheckBox(L("Settings.General.AllowRootFolderAccess").arg(authorizedRootPath()), grantPermissionBox);
        allowRootFolderAccessBtn->setObjectName(QStringLiteral("allowRootFolderAccessBtn"));
        layout->addWidget(allowRootFolderAccessBtn);
    }
    pane.section(L("Settings.General.Section.Access"));
    pane.row(QString(), grantPermissionBox);
    pane.finish();

    // The same upper bound is checked again in storeDataSize, so typed or stepped values outside
    // it are never stored.
    ignoreDataSizeTextfield->setRange(0, kMaximumDataSize);
    constexpr ValidRange<int> counts = TaviSettings::historyKeepLastCountRange();
    historyClearTextfield->setRange(counts.lowest, counts.highest);
    historyClearTextfield->setIncrement(1);

    // setting is captured by value, so each lambda keeps its own row after the loop ends.
    for (const BoolSetting &setting : kBoolSettings) {
        QCheckBox *box = this->*setting.box;
        // clicked comes only from user interaction, not from setChecked, so reloadFromSettings
        // does not trigger a store.
        connect(box, &QCheckBox::clicked, this, [this, setting, box] {
            const auto store = [this, setting, box] {
                TaviSettings &settings = m_settings;
                (settings.*setting.set)(box->isChecked());
                const bool stored = (settings.*setting.get)();
                Analytics::trackEvent(
                    QString::fromLatin1(setting.event),
                    {{QStringLiteral("enable"), setting.onOffValues ? onOff(stored) : trueFalse(stored)}});
            };
            // Starts from the stored rule and changes only the flag that belongs to the clicked
            // box.
            TaviPBManager::AutoCleanRule rule = AutoCleanRuleChange::storedRule(m_settings);
            TaviPBManager::ClearOptions &spared = rule.options;
            // Points into rule.options for the four include boxes; for every other row it is null.
            bool *option = box == includeStickyBtn   ? &spared.includeSticky
                           : box == includeNoteBtn   ? &spared.includeNotes
                           : box == includeLockBtn   ? &spared.includeLock
                           : box == includeCustomBtn ? &spared.includeCustom
                                                     : nullptr;
            // A box that does not belong to the auto-clean rule stores at once, without a
            // proposal.
            if (!option) {
                store();
                return;
            }
            *option = box->isChecked();
            // The store lambda runs only through the proposal; the enabled state passed along is
            // the one currently stored.
            changeAutoCleanRule(rule, m_settings.enableAutoCleanHistory(), store);
        });
    }
    connect(quickPasteBtn, &QCheckBox::clicked, this, &GeneralSettingsViewController::quickPasteBtnAction);
    connect(helpButton, &QPushButton::clicked, this, &GeneralSettingsViewController::helpBtnAction);
    connect(launchUpBtn, &QCheckBox::clicked, this, &GeneralSettingsViewController::launchUpBtnAction);
    connect(ignoreDataSizeBtn, &QCheckBox::clicked, this, &GeneralSettingsViewController::ignoreDataSizeAction);
    connect(ignoreDataSizeTextfield, &ValueStepperField::textEdited, this,
            [this] { changeIgnoreDataSizeByTexfield(false); });
    connect(ignoreDataSizeTextfield, &ValueStepperField::editingFinished, this,
            [this] { changeIgnoreDataSizeByTexfield(true); });
    connect(ignoreDataSizeTextfield, &ValueStepperField::stepped, this,
            &GeneralSettingsViewController::changeIgnoreDataSizeByStepper);
    connect(dataSizeTypeBtn, &QComboBox::activated, this, &GeneralSettingsViewController::changeIgnoreDataSizeType);
    connect(textStyleBtn, &QCheckBox::clicked, this, &GeneralSettingsViewController::changeTextStyleAction);
    connect(historyClearPopupBtn, &QComboBox::activated, this,
            &GeneralSettingsViewController::lastHistoryClearTypeChangedAction);
    connect(enableAutoCleanBtn, &QCheckBox::clicked, this,
            &GeneralSettingsViewController::enableAutomaticCleanupAction);
    connect(historyClearTextfield, &ValueStepperField::textEdited, this, [this] { lastNumbersTextChanged(false); });
    // "Keep the last 1 day", "Keep the last 2 days": the units follow the number shown.
    connect(historyClearTextfield->lineEdit(), &QLineEdit::textChanged, this, [this] {
        const std::optional<qint64> count = historyClearTextfield->typedInteger();
        // "1" or "0" gives singular; empty or non-numeric text gives nullopt and so the plural
        // form.
        const bool singular = count && *count < 2;
        historyClearPopupBtn->setItemText(
            0, L(singular ? "Settings.General.Unit.Days.singular" : "Settings.General.Unit.Days.plural"));
        historyClearPopupBtn->setItemText(
            1, L(singular ? "Settings.General.Unit.Items.singular" : "Settings.General.Unit.Items.plural"));
    });
    connect(historyClearTextfield, &ValueStepperField::editingFinished, this, [this] { lastNumbersTextChanged(true); });
    connect(historyClearTextfield, &ValueStepperField::stepped, this,
            &GeneralSettingsViewController::lastNumbersStepperAction);
    connect(clearNowBtn, &QPushButton::clicked, this, &GeneralSettingsViewController::clearKeepLastAction);
    connect(ocrLanguagePopUpBtn, &QComboBox::activated, this, &GeneralSettingsViewController::changeOCRLanguage);
    connect(allowRootFolderAccessBtn, &QCheckBox::clicked, this,
            &GeneralSettingsViewController::configAllowAccessAction);

    // Only unchecks the box; the setting itself is not written here.
    m_observers.observe(NotificationName::disableQuickPaste,
                        [this](const Notification &) { disableQuickPasteHandler(); });
    reloadFromSettings();
}

void GeneralSettingsViewController::showEvent(QShowEvent *event)
{
    // Reloads on every show to pick up values changed elsewhere while the pane was hidden.
    reloadFromSettings();
    QWidget::showEvent(event);
}

void GeneralSettingsViewController::reloadFromSettings()
{
    TaviSettings &settings = m_settings;
    for (const BoolSetting &setting : kBoolSettings)
        (this->*setting.box)->setChecked((settings.*setting.get)());
    launchUpBtn->setChecked(settings.isAutoLaunch());
    textStyleBtn->setChecked(settings.alwaysCopyPlainText());
    quickPasteBtn->setChecked(settings.quickPasteEnable());
    enableAutoCleanBtn->setChecked(settings.enableAutoCleanHistory());
    // A stored count below 1 is shown as 1; for example, 0 shows "1".
    historyClearTextfield->setValue(std::max(1, settings.historyKeepLastCount()));
    historyClearPopupBtn->setCurrentIndex(rawValue(settings.clearType()));

    const bool bySize = settings.ignoreDataSizeMoreThan();
    ignoreDataSizeBtn->setChecked(bySize);
    const double size = settings.ignoreDataSize();
    // A NaN or infinite size shows 1.0; a finite size is clamped to the range 0 to
    // kMaximumDataSize.
    ignoreDataSizeTextfield->setValue(std::isfinite(size) ? std::clamp(size, 0.0, kMaximumDataSize) : 1.0);
    // Any type other than kb is shown as MB.
    const bool megabytes = settings.ignoreDataSizeType() != IgnoreDataSizeType::kb;
    dataSizeTypeBtn->setCurrentIndex(megabytes ? 1 : 0);
    // The step is 0.1 for MB and 1 for KB, matching changeIgnoreDataSizeType.
    ignoreDataSizeTextfield->setIncrement(megabytes ? 0.1 : 1.0);
    setSizeControlsEnabled(bySize);

    // The box reflects whether a bookmark exists for the root path, not a stored Bool.
    allowRootFolderAccessBtn->setChecked(TPBookMarkCacher::shared().hasBookMark(authorizedRootPath()));
    grantPermissionBox->setVisible(!m_settings.isIRM());
    // indexOf gives -1 when the stored language is not in the list, which leaves the combo with no
    // current item.
    const int language = TaviUserDefaults::supportedOCRLanguages().indexOf(TaviSettings::selectedOCRLanguage());
    ocrLanguagePopUpBtn->setCurrentIndex(language);
}

void GeneralSettingsViewController::setSizeControlsEnabled(bool enabled)
{
    ignoreDataSizeTextfield->setEnabled(enabled);
    dataSizeTypeBtn->setEnabled(enabled);
}

// --- Quick paste and launch at login

void GeneralSettingsViewController::quickPasteBtnAction()
{
    const bool on = quickPasteBtn->isChecked();
    // The window is shown only when turning quick paste on without trust; the setting is stored
    // either way.
    if (on && !AccessibilityTrust::shared().isProcessTrusted(true)) {
        LOG_DEBUG("quickPasteBtnAction(_:)", QStringLiteral("Please allow accessibility API access to this app."));
        AccessibilityPermissionWindowController::shared().present();
    }
    m_settings.setQuickPasteEnable(on);
    Analytics::trackEvent(QStringLiteral("Setting_quickPaste_change"), {{QStringLiteral("enable"), trueFalse(on)}});
}

void GeneralSettingsViewController::disableQuickPasteHandler() { quickPasteBtn->setChecked(false); }

void GeneralSettingsViewController::launchUpBtnAction()
{
    const bool wanted = launchUpBtn->isChecked();
    TaviSettings &settings = m_settings;
    const bool before = settings.isAutoLaunch();
    // With no delegate, this default result (no match, with an error text) leads to the failure
    // path.
    LoginItem::Result result{false, L("Settings.General.LaunchAtLogin.NoApplication")};
    if (AppDelegate *delegate = AppDelegate::shared())
        result = delegate->setLaunchAtLogin(wanted);
    // The box and the setting are both put back to the value from before the click.
    if (!result.matches) {
        // The box and the setting say what is true, and the user learns why.
        settings.setIsAutoLaunch(before);
        launchUpBtn->setChecked(before);
        showAlert(L("Settings.General.LaunchAtLogin.Failed.title"), result.error, L("Category.Alert.OK"), std::nullopt,
                  nullptr, AlertStyle::warning);
        return;
    }
    settings.setIsAutoLaunch(wanted);
    Analytics::trackEvent(QStringLiteral("Setting_autoLaunch_change"),
                          {{QStringLiteral("enable"), trueFalse(settings.isAutoLaunch())}});
}

// --- Size limit

void GeneralSettingsViewController::ignoreDataSizeAction()
{
    const bool on = ignoreDataSizeBtn->isChecked();
    // Also enables or disables the size field and unit combo to match.
    m_settings.setIgnoreDataSizeMoreThan(on);
    Analytics::trackEvent(QStringLiteral("Setting_ignoreDataSizeMoreThan_change"),
                          {{QStringLiteral("enable"), trueFalse(m_settings.ignoreDataSizeMoreThan())}});
    setSizeControlsEnabled(on);
}

void GeneralSettingsViewController::storeDataSize(double size)
{
    // Values that are NaN, negative or above the maximum are dropped without any message.
    if (std::isfinite(size) && size >= 0 && size <= kMaximumDataSize)
        m_settings.setIgnoreDataSize(size);
}

void GeneralSettingsViewController::changeIgnoreDataSizeByTexfield(bool editingFinished)
{
    // nullopt means the text does not parse as a number.
    const std::optional<double> typed = ignoreDataSizeTextfield->typedValue();
    // Reads as "0 to maximum", with the maximum formatted without decimals.
    const QString reason = L("Settings.Field.NumberRange").arg(0).arg(kMaximumDataSize, 0, 'f', 0);
    if (!typed || *typed < 0 || *typed > kMaximumDataSize) {
        // Nothing is stored; when editing ends the limit from before the edit comes back.
        if (editingFinished) {
            // On leaving the field, the last value set from code is shown again and stored again.
            const double previous = ignoreDataSizeTextfield->lastSetValue();
            ignoreDataSizeTextfield->setValue(previous);
            ignoreDataSizeTextfield->showRefusal(reason);
            storeDataSize(previous);
        } else if (!ignoreDataSizeTextfield->lineEdit()->text().trimmed().isEmpty()) {
            ignoreDataSizeTextfield->showRefusal(reason);
        }
        return;
    }
    // A valid value is accepted when editing ends; while typing, any earlier refusal is cleared.
    // In both cases it is stored on every keystroke.
    if (editingFinished)
        ignoreDataSizeTextfield->acceptTypedValue(*typed);
    else
        ignoreDataSizeTextfield->showRefusal(QString());
    storeDataSize(*typed);
}

// Stepper values go through the same bounds check as typed ones.
void GeneralSettingsViewController::changeIgnoreDataSizeByStepper(double value) { storeDataSize(value); }

void GeneralSettingsViewController::changeIgnoreDataSizeType()
{
    // The tag comes from the item data; 1 selects MB and anything else selects KB.
    const int tag = dataSizeTypeBtn->currentData().toInt();
    m_settings.setIgnoreDataSizeType(tag == 1 ? IgnoreDataSizeType::mb : IgnoreDataSizeType::kb);
    ignoreDataSizeTextfield->setIncrement(tag == 1 ? 0.1 : 1.0);
    Analytics::trackEvent(QStringLiteral("Setting_ignoreDataSizeType_change"),
                          {{QStringLiteral("type"), QString::number(tag)}});
}

// --- Text style

void GeneralSettingsViewController::changeTextStyleAction()
{
    m_settings.setAlwaysCopyPlainText(textStyleBtn->isChecked());
    Analytics::trackEvent(QStringLiteral("Settings_TextStyle"),
                          {{QStringLiteral("style"), trueFalse(textStyleBtn->isChecked())}});
}

// --- Auto-clean

void GeneralSettingsViewController::changeAutoCleanRule(const TaviPBManager::AutoCleanRule &rule, bool enabled,
                                                        std::function<void()> store)
{
    // The reload callback runs only if the controller still exists when the proposal completes.
    const QPointer<GeneralSettingsViewController> self(this);
    m_ruleChange->propose(rule, enabled, std::move(store), [self] {
        if (self)
            self->reloadFromSettings();
    });
}

void GeneralSettingsViewController::lastHistoryClearTypeChangedAction()
{
    // Index 1 is the items entry added in the constructor.
    const bool items = historyClearPopupBtn->currentIndex() == 1;
    TaviPBManager::AutoCleanRule rule = AutoCleanRuleChange::storedRule(m_settings);
    rule.type = items ? PBHistoryClearType::items : PBHistoryClearType::days;
    // Stores the clear type and refreshes the day-change observer only when the proposal calls
    // store.
    changeAutoCleanRule(rule, m_settings.enableAutoCleanHistory(), [this, items] {
        m_settings.setClearType(items ? PBHistoryClearType::items : PBHistoryClearType::days);
        Analytics::trackEvent(QStringLiteral("Settings_historyClearType"),
                              {{QStringLiteral("option"), items ? QStringLiteral("1") : QStringLiteral("0")}});
        // The day-change observer runs only for the days rule.
        updateDayChangedObserver();
    });
}

void GeneralSettingsViewController::enableAutomaticCleanupAction()
{
    const bool on = enableAutoCleanBtn->isChecked();
    // The rule stays as stored; only the enabled state changes.
    changeAutoCleanRule(AutoCleanRuleChange::storedRule(m_settings), on, [this, on] {
        m_settings.setEnableAutoCleanHistory(on);
        Analytics::trackEvent(QStringLiteral("Setting_enableAutoCleanHistory_change"),
                              {{QStringLiteral("enable"), trueFalse(m_settings.enableAutoCleanHistory())}});
        updateDayChangedObserver();
    });
}

void GeneralSettingsViewController::lastNumbersTextChanged(bool editingFinished)
{
    constexpr ValidRange<int> counts = TaviSettings::historyKeepLastCountRange();
    // Kept as doubles so the typed double value can be clamped without converting it.
    constexpr double minimum = counts.lowest;
    constexpr double maximum = counts.highest;
    const std::optional<double> typed = historyClearTextfield->typedValue();
    const QString range = L("Settings.Field.WholeNumberRange").arg(counts.lowest).arg(counts.highest);
    // Non-numeric or fractional input, such as "2.5", is refused. Only when editing ends is the
    // last value set from code restored, clamped and proposed; while typing, nothing is proposed.
    if (!typed || *typed != std::trunc(*typed)) {
        if (editingFinished) {
            const int previous = int(std::clamp(historyClearTextfield->lastSetValue(), minimum, maximum));
            historyClearTextfield->setValue(previous);
            historyClearTextfield->showRefusal(range);
            proposeKeepLastCount(previous);
        }
        return;
    }
    // A typed value above the range shows the highest count together with the range refusal, and
    // that clamped count is proposed.
    const double count = std::clamp(*typed, minimum, maximum);
    if (count != *typed) {
        historyClearTextfield->setValue(count);
        historyClearTextfield->showRefusal(range);
    } else if (editingFinished) {
        historyClearTextfield->acceptTypedValue(count);
    } else {
        historyClearTextfield->showRefusal(QString());
    }
    // While auto-clean is on, a count is taken once the user has finished typing it ("1" on the
    // way to "10" would delete).
    if (editingFinished || !m_settings.enableAutoCleanHistory())
        proposeKeepLastCount(int(count));
}

// The stepper's double is truncated to a whole count.
void GeneralSettingsViewController::lastNumbersStepperAction(double value) { proposeKeepLastCount(int(value)); }

void GeneralSettingsViewController::proposeKeepLastCount(int count)
{
    TaviSettings &settings = m_settings;
    // Skips a proposal when the count equals the stored, readable one; storeKeepLastCount makes
    // the same test.
    if (count == settings.historyKeepLastCount() && !settings.hasUnreadableHistoryKeepLastCount())
        return;
    TaviPBManager::AutoCleanRule rule = AutoCleanRuleChange::storedRule(settings);
    rule.keep = count;
    changeAutoCleanRule(rule, settings.enableAutoCleanHistory(),
                        [this, count] { storeKeepLastCount(m_settings, count); });
}

void GeneralSettingsViewController::clearKeepLastAction()
{
    // What the field shows when it is a count, else the stored one.
    const std::optional<qint64> typed = historyClearTextfield->typedInteger();
    // For example, a field reading "abc" with 0 stored gives 1.
    const qint64 count = typed && *typed >= 1 ? *typed : std::max(1, m_settings.historyKeepLastCount());
    // The unit follows the stored clear type, not the combo's current selection.
    const bool items = m_settings.clearType() == PBHistoryClearType::items;
    const bool singular = count < 2;
    const char *unit = items
                           ? (singular ? "Settings.General.Unit.Items.singular" : "Settings.General.Unit.Items.plural")
                           : (singular ? "Settings.General.Unit.Days.singular" : "Settings.General.Unit.Days.plural");
    // Only a confirmation with the first button ("YES") starts a background clean through the
    // delegate.
    showDestructiveAlert(L("Category.Alert.Warning.title"),
                         L("Category.Alert.CategoryItemsClearLast.message").arg(QString::number(count), L(unit)),
                         L("Category.Alert.YES"), L("Category.Alert.NO"), nullptr, [](ModalResponse response) {
                             if (response != ModalResponse::alertFirstButtonReturn)
                                 return;
                             if (AppDelegate *delegate = AppDelegate::shared())
                                 delegate->pbManager.autoCleanHistoryInBackground();
                         });
}

// --- Recognition language, help, folder access

void GeneralSettingsViewController::changeOCRLanguage()
{
    const QStringList languages = TaviUserDefaults::supportedOCRLanguages();
    const int index = ocrLanguagePopUpBtn->currentIndex();
    // Index -1 (nothing selected) and any index outside the list are ignored.
    if (index >= 0 && index < languages.size())
        TaviSettings::setSelectedOCRLanguage(languages.at(index));
}

void GeneralSettingsViewController::helpBtnAction()
{
    Analytics::trackEvent(QStringLiteral("ClickQuickPasteHelp"),
                          {{QStringLiteral("source"), QStringLiteral("Preference_page")}});
    // StrictMode parsing; the page is opened only when the URL is valid and has a scheme.
    const QUrl url(L("Server.Page.Quickpastehelp"), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        DesktopOpening::open(url, DesktopOpening::Kind::webPage);
}

void GeneralSettingsViewController::configAllowAccessAction()
{
    const QString root = authorizedRootPath();
    // Unchecking removes the bookmark at once, without a dialog.
    if (!allowRootFolderAccessBtn->isChecked()) {
        TPBookMarkCacher::shared().remove(root);
        return;
    }
    const std::optional<QString> chosen = chooseFolder ? chooseFolder(root) : std::nullopt;
    // Only the root itself, compared after cleanPath (so a trailing slash still matches), grants
    // access. Any other folder, or a cancel, unchecks the box.
    if (chosen && QDir::cleanPath(*chosen) == QDir::cleanPath(root)) {
        TPBookMarkCacher::shared().store({QUrl::fromLocalFile(root)});
        return;
    }
    allowRootFolderAccessBtn->setChecked(false);
}
