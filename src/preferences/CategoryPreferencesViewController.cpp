/*
 * The appearance pane. The constructor lays out the controls with PaneLayout and connects each one
 * to an action. Each action writes one TaviSettings value and, as needed, posts a notification for
 * the bar, records an analytics event or updates the delegate. reloadFromSettings copies the
 * stored values back into the controls at construction and on every show. Because the pop-ups act
 * on `activated`, which Qt emits only for user choices, those reloads write nothing back. The
 * screen pop-up is rebuilt whenever a screen is added, removed or changes geometry. Its entries
 * carry screen numbers, so a choice made from a stale list can be checked. The capacity and delay
 * fields check typed text, clamp it, report corrections and store the result.
 */
#include "preferences/CategoryPreferencesViewController.h"

#include "core/NotificationNames.h"
#include "core/ScreenExtensions.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "preferences/PaneLayout.h"
#include "preferences/ValueStepperField.h"
#include "shell/AppDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <cmath>

namespace {

// Values for analytics event properties.
QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }
QString trueFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// std::type_identity_t makes `payload` non-deduced, so Payload comes from the topic alone. An
// argument of another convertible type is then converted instead of failing deduction.
template <typename Payload>
void post(const NotificationTopic<Payload> &topic, const std::type_identity_t<Payload> &payload)
{
    NotificationCenter::defaultCenter().post(topic, payload);
}

// How a screen is told apart in the list: its connector and, when known, its model.
QString screenTitle(const QScreen *screen)
{
    // An unknown manufacturer and model trim to empty and give the connector name alone.
    // Manufacturer "M" with model "X1" on "HDMI-1" gives "HDMI-1 (M X1)".
    const QString model = QString(screen->manufacturer() + QLatin1Char(' ') + screen->model()).trimmed();
    // Repeating the connector name as the model adds nothing.
    if (model.isEmpty() || model == screen->name())
        return screen->name();
    return QStringLiteral("%1 (%2)").arg(screen->name(), model);
}

} // namespace

CategoryPreferencesViewController::CategoryPreferencesViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CategoryPreferencesViewController"));
    PaneLayout pane(this);

    pane.section(L("Settings.Apperance.Section.ColorBar"));
    // The item order must follow the enum's raw values, because the combo index is used as the raw
    // value in both directions.
    sizePopUpBtn = pane.comboBox(L("Settings.Apperance.Size"), "sizePopUpBtn",
                                 {L("Settings.Category.Apperance.ColorBarSize.Large"),
                                  L("Settings.Category.Apperance.ColorBarSize.Medium"),
                                  L("Settings.Category.Apperance.ColorBarSize.Small")});
    appearancePopUpBtn = pane.comboBox(L("Settings.Apperance.Appearance"), "appearancePopUpBtn",
                                       {L("Settings.Category.Apperance.ColorBarAppearance.Right"),
                                        L("Settings.Category.Apperance.ColorBarAppearance.Rounded")});
    positionPopUpBtn = pane.comboBox(L("Settings.Apperance.Position"), "positionPopUpBtn",
                                     {L("Settings.Category.Apperance.ColorBarPosition.Left"),
                                      L("Settings.Category.Apperance.ColorBarPosition.Right")});
    screenOptionPopupBtn =
        pane.comboBox(L("Settings.Apperance.ScreenOption"), "screenOptionPopupBtn",
                      {L("Settings.Apperance.ScreenOption.Initial"), L("Settings.Apperance.ScreenOption.Active"),
                       L("Settings.Apperance.ScreenOption.Specific")});
    screenPopupBtn = pane.comboBox(L("Settings.Apperance.Screen"), "screenPopupBtn", {});
    autoHideBtn = pane.checkBox(L("Settings.Apperance.AutoHide"), "autoHideBtn");
    delayTextfield =
        pane.stepperField(L("Settings.Apperance.HideDelay"), "delayTextfield", ValueStepperField::Kind::Decimal,
                          L("Settings.Apperance.Seconds"), L("Settings.Apperance.Seconds.singular"));
    showWhenEnteredBtn = pane.checkBox(L("Settings.Apperance.ShowWhenEntered"), "showWhenEnteredBtn", 1);
    showWhenEnteredFullscreenBtn =
        pane.checkBox(L("Settings.Apperance.ShowWhenFullscreen"), "showWhenEnteredFullscreenBtn");
    animateWhenAddItemBtn = pane.checkBox(L("Settings.Apperance.AnimateWhenAdd"), "animateWhenAddItemBtn");

    pane.section(L("Settings.Apperance.Section.List"));
    autoHideWindowBtn = pane.checkBox(L("Settings.Apperance.AutoHideWindow"), "autoHideWindowBtn");
    liteModeBtn = pane.checkBox(L("Settings.Apperance.LiteMode"), "liteModeBtn");
    checkboxEnableHUD = pane.checkBox(L("Settings.Apperance.ShowHUD"), "checkboxEnableHUD");

    pane.section(L("Settings.Apperance.Section.Menu"));
    displayMenuBarBtn = pane.checkBox(L("Settings.Apperance.DisplayMenuBarButton"), "displayMenuBarBtn");
    historyCapacityTextfield = pane.stepperField(L("Settings.Apperance.HistoryCapacity"), "historyCapacityTextfield",
                                                 ValueStepperField::Kind::Integer, L("Settings.Apperance.Items"),
                                                 L("Settings.Apperance.Items.singular"));
    pane.finish();

    connect(autoHideBtn, &QCheckBox::clicked, this, &CategoryPreferencesViewController::autoHideBtnAction);
    connect(autoHideWindowBtn, &QCheckBox::clicked, this, &CategoryPreferencesViewController::hideWindowBtnAction);
    connect(displayMenuBarBtn, &QCheckBox::clicked, this,
            &CategoryPreferencesViewController::displayMenuBarButtonAction);
    connect(showWhenEnteredBtn, &QCheckBox::clicked, this,
            &CategoryPreferencesViewController::showWhenMouseEnteredAction);
    connect(showWhenEnteredFullscreenBtn, &QCheckBox::clicked, this,
            &CategoryPreferencesViewController::showColorBarWhenEnterFullscreenAction);
    connect(animateWhenAddItemBtn, &QCheckBox::clicked, this,
            &CategoryPreferencesViewController::animateWhenAddItemAction);
    connect(liteModeBtn, &QCheckBox::clicked, this, &CategoryPreferencesViewController::enableLiteModeAction);
    connect(checkboxEnableHUD, &QCheckBox::clicked, this, &CategoryPreferencesViewController::needShowHUDBtnAction);
    connect(appearancePopUpBtn, &QComboBox::activated, this, &CategoryPreferencesViewController::appearanceBtnAction);
    connect(sizePopUpBtn, &QComboBox::activated, this, &CategoryPreferencesViewController::sizeChangeBtnAction);
    connect(positionPopUpBtn, &QComboBox::activated, this, &CategoryPreferencesViewController::positionChangeAction);
    connect(screenOptionPopupBtn, &QComboBox::activated, this,
            &CategoryPreferencesViewController::displayOptionChangeAction);
    connect(screenPopupBtn, &QComboBox::activated, this, &CategoryPreferencesViewController::screenChangeAction);
    // Text is checked while typing (nothing is put back) and again when editing ends (what cannot
    // be used is replaced). The delay field is checked only when editing ends.
    connect(historyCapacityTextfield, &ValueStepperField::textEdited, this, [this] { capacityTextChanged(false); });
    connect(historyCapacityTextfield, &ValueStepperField::editingFinished, this, [this] { capacityTextChanged(true); });
    connect(historyCapacityTextfield, &ValueStepperField::stepped, this,
            &CategoryPreferencesViewController::capacityStepperAction);
    connect(delayTextfield, &ValueStepperField::editingFinished, this,
            &CategoryPreferencesViewController::delayTextChanged);
    connect(delayTextfield, &ValueStepperField::stepped, this,
            &CategoryPreferencesViewController::delayChangeStepperAction);

    // Displays come and go while the window is open.
    const auto watchScreen = [this](QScreen *screen) {
        // A screen's geometry change rebuilds the list, because each entry's title and number are
        // read afresh.
        connect(screen, &QScreen::geometryChanged, this, &CategoryPreferencesViewController::reloadScreenList);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        reloadScreenList();
    });
    // Queued so the reload runs after the removal has finished.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        // The removed screen is still listed while this signal runs.
        QMetaObject::invokeMethod(this, &CategoryPreferencesViewController::reloadScreenList, Qt::QueuedConnection);
    });
    reloadFromSettings();
}

void CategoryPreferencesViewController::showEvent(QShowEvent *event)
{
    reloadFromSettings();
    QWidget::showEvent(event);
}

int CategoryPreferencesViewController::maximumCapacity() const
{
    // The field's top is the stored maximum held to 1…9, so 12 becomes 9 and 0 becomes 1.
    return std::clamp(TaviSettings::shared().menuHistoryMaxCapacity(), 1, 9);
}

double CategoryPreferencesViewController::maximumDelay() const
{
    const double stored = TaviSettings::shared().hideColorBarMaxDuration();
    // A stored maximum is taken when it is finite and at least 1, capped at 3600. Otherwise the
    // maximum is 10: NaN or 0.5 gives 10, and 7200 gives 3600.
    return std::isfinite(stored) && stored >= 1 ? std::min(stored, 3600.0) : 10.0;
}

void CategoryPreferencesViewController::reloadFromSettings()
{
    TaviSettings &settings = TaviSettings::shared();
    // The range comes before the value, which is also clamped here because the stored capacity may
    // lie outside the current maximum.
    historyCapacityTextfield->setRange(1, maximumCapacity());
    displayMenuBarBtn->setChecked(settings.displayMenuBarButton());
    historyCapacityTextfield->setValue(std::clamp(settings.menuHistoryCapacity(), 1, maximumCapacity()));
    const bool autoHide = settings.needAutoHideColorBar();
    autoHideBtn->setChecked(autoHide);
    showWhenEnteredBtn->setChecked(settings.needShowWhenMouseEntered());
    showWhenEnteredFullscreenBtn->setChecked(settings.needShowWhenEnterFullscreen());
    autoHideWindowBtn->setChecked(settings.needAutoHideWindow());
    // Show-on-enter and the delay only apply while auto-hide is on, so they follow it. The
    // fullscreen option is always available.
    showWhenEnteredBtn->setEnabled(autoHide);
    showWhenEnteredFullscreenBtn->setEnabled(true);
    animateWhenAddItemBtn->setChecked(settings.animateWhenAddItem());
    delayTextfield->setEnabled(autoHide);
    delayTextfield->setRange(1, maximumDelay());
    delayTextfield->setIncrement(1);
    const double delay = settings.hideColorBarDuration();
    // A non-finite stored delay shows 3 seconds. A stored 0.2 shows as 1, and a value above the
    // maximum shows as the maximum.
    delayTextfield->setValue(std::isfinite(delay) ? std::clamp(delay, 1.0, maximumDelay()) : 3.0);
    appearancePopUpBtn->setCurrentIndex(rawValue(settings.barAppearance()));
    // An unknown stored size reads as the size the bar draws for it.
    sizePopUpBtn->setCurrentIndex(rawValue(settings.barSize()));
    positionPopUpBtn->setCurrentIndex(rawValue(settings.barPosition()));
    screenOptionPopupBtn->setCurrentIndex(rawValue(settings.barScreenOption()));
    // Rebuilt before the pop-up is enabled, so the stored screen is selected when there is one.
    reloadScreenList();
    screenPopupBtn->setEnabled(settings.barScreenOption() == PBColorBarDisplayScreenOption::specific);
    checkboxEnableHUD->setChecked(settings.needShowHUD());
    liteModeBtn->setChecked(settings.enableLiteMode());
}

void CategoryPreferencesViewController::reloadScreenList()
{
    // The entry's data holds the screen's number; screenChangeAction resolves the choice through
    // it.
    screenPopupBtn->clear();
    for (QScreen *screen : QGuiApplication::screens())
        screenPopupBtn->addItem(screenTitle(screen), QVariant::fromValue(qint64(screenNumber(screen))));
    const qint64 stored = TaviSettings::shared().selectedScreenID();
    // A stored id of zero or less, or above 32 bits, selects no entry.
    const bool inRange = stored > 0 && stored <= qint64(std::numeric_limits<quint32>::max());
    screenPopupBtn->setCurrentIndex(inRange ? indexOfScreenNumber(quint32(stored)) : -1);
}

// --- Check boxes

void CategoryPreferencesViewController::autoHideBtnAction()
{
    const bool on = autoHideBtn->isChecked();
    delayTextfield->setEnabled(on);
    TaviSettings::shared().setNeedAutoHideColorBar(on);
    showWhenEnteredBtn->setEnabled(on);
    showWhenEnteredFullscreenBtn->setEnabled(true);
    // The payload is the value read back from settings, not the check box state.
    post(NotificationName::colorBarAutoHideSwitch, TaviSettings::shared().needAutoHideColorBar());
}

void CategoryPreferencesViewController::hideWindowBtnAction()
{
    TaviSettings::shared().setNeedAutoHideWindow(autoHideWindowBtn->isChecked());
    Analytics::trackEvent(QStringLiteral("Setting_autoHideWindow_change"),
                          {{QStringLiteral("enable"), trueFalse(TaviSettings::shared().needAutoHideWindow())}});
}

void CategoryPreferencesViewController::displayMenuBarButtonAction()
{
    TaviSettings::shared().setDisplayMenuBarButton(displayMenuBarBtn->isChecked());
    Analytics::trackEvent(QStringLiteral("Setting_displayMenuBarButton_change"),
                          {{QStringLiteral("enable"), trueFalse(TaviSettings::shared().displayMenuBarButton())}});
    // Without a delegate, the status item is not updated.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->updateStatusItem();
}

void CategoryPreferencesViewController::showWhenMouseEnteredAction()
{
    TaviSettings::shared().setNeedShowWhenMouseEntered(showWhenEnteredBtn->isChecked());
    post(NotificationName::colorBarShowWhenMouseEntered, TaviSettings::shared().needShowWhenMouseEntered());
}

void CategoryPreferencesViewController::showColorBarWhenEnterFullscreenAction()
{
    TaviSettings::shared().setNeedShowWhenEnterFullscreen(showWhenEnteredFullscreenBtn->isChecked());
    post(NotificationName::colorBarShowWhenEnteredFullscreen, TaviSettings::shared().needShowWhenEnterFullscreen());
}

void CategoryPreferencesViewController::animateWhenAddItemAction()
{
    TaviSettings::shared().setAnimateWhenAddItem(animateWhenAddItemBtn->isChecked());
}

void CategoryPreferencesViewController::enableLiteModeAction()
{
    TaviSettings::shared().setEnableLiteMode(liteModeBtn->isChecked());
    Analytics::trackEvent(QStringLiteral("Settings_LiteMode"),
                          {{QStringLiteral("enable"), onOff(TaviSettings::shared().enableLiteMode())}});
    // This notification carries no payload.
    NotificationCenter::defaultCenter().post(NotificationName::categoryListLiteModeChanged);
}

void CategoryPreferencesViewController::needShowHUDBtnAction()
{
    TaviSettings::shared().setNeedShowHUD(checkboxEnableHUD->isChecked());
    Analytics::trackEvent(QStringLiteral("Settings_HUD"),
                          {{QStringLiteral("enable"), onOff(TaviSettings::shared().needShowHUD())}});
}

// --- Pop-ups

void CategoryPreferencesViewController::appearanceBtnAction()
{
    // An index with no enum value, such as -1 for an empty pop-up, falls back to right.
    const auto value =
        fromRawValue<PBColorBarAppearance>(appearancePopUpBtn->currentIndex()).value_or(PBColorBarAppearance::right);
    TaviSettings::shared().setBarAppearance(value);
    post(NotificationName::colorBarAppearanceChanged, value);
    Analytics::trackEvent(QStringLiteral("Settings_BarAppearance"),
                          {{QStringLiteral("appearance"), QString::number(rawValue(value))}});
}

void CategoryPreferencesViewController::sizeChangeBtnAction()
{
    // An index with no size value falls back to medium.
    const auto value = fromRawValue<PBColorBarSize>(sizePopUpBtn->currentIndex()).value_or(PBColorBarSize::medium);
    TaviSettings::shared().setBarSize(value);
    post(NotificationName::colorBarSizeChanged, value);
    Analytics::trackEvent(QStringLiteral("Settings_BarSize"),
                          {{QStringLiteral("size"), QString::number(rawValue(value))}});
}

void CategoryPreferencesViewController::positionChangeAction()
{
    const auto value =
        fromRawValue<PBColorBarPosition>(positionPopUpBtn->currentIndex()).value_or(PBColorBarPosition::left);
    TaviSettings::shared().setBarPosition(value);
    post(NotificationName::colorBarPositionChanged, value);
    Analytics::trackEvent(QStringLiteral("Settings_BarPosition"),
                          {{QStringLiteral("position"), QString::number(rawValue(value))}});
}

void CategoryPreferencesViewController::displayOptionChangeAction()
{
    // An index with no option value falls back to initial. The screen pop-up is enabled only for
    // the specific option.
    const auto value = fromRawValue<PBColorBarDisplayScreenOption>(screenOptionPopupBtn->currentIndex())
                           .value_or(PBColorBarDisplayScreenOption::initial);
    TaviSettings::shared().setBarScreenOption(value);
    screenPopupBtn->setEnabled(value == PBColorBarDisplayScreenOption::specific);
    post(NotificationName::colorBarScreenOptionChanged, value);
    Analytics::trackEvent(QStringLiteral("Settings_BarScreenOption"),
                          {{QStringLiteral("option"), QString::number(rawValue(value))}});
}

void CategoryPreferencesViewController::screenChangeAction()
{
    // The list may be older than the screens: the chosen entry names its screen by number.
    const QVariant chosen = screenPopupBtn->currentData();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no entry selected the data is invalid. A screen that has gone since the list was built
    // does not resolve; either way the list is rebuilt and nothing is stored.
    const int index = chosen.isValid() ? indexOfScreenNumber(quint32(chosen.toLongLong())) : -1;
    if (index < 0 || index >= screens.size()) {
        reloadScreenList();
        return;
    }
    // The stored id is the number of the screen found, taken from the live screen list.
    TaviSettings::shared().setSelectedScreenID(screenNumber(screens.at(index)));
    // The bar reads the chosen screen afresh when the screen option is announced.
    post(NotificationName::colorBarScreenOptionChanged, TaviSettings::shared().barScreenOption());
}

// --- History capacity

void CategoryPreferencesViewController::storeCapacity(int capacity)
{
    TaviSettings &settings = TaviSettings::shared();
    // Stored at once, even while still typing.
    settings.setMenuHistoryCapacity(capacity);
    // The digit keys follow the number of recent items at once.
    if (settings.enableQuickSelection())
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->requestQuickSelectionRefresh();
}

void CategoryPreferencesViewController::capacityTextChanged(bool editingFinished)
{
    // With a maximum of 9: typing "12" shows 9 with the correction notice and stores 9. "4" while
    // typing clears any notice and stores 4, and when editing ends it is accepted as typed. "4.5"
    // or unreadable text waits while typing; when editing ends, the previous count comes back with
    // the range notice.
    const int maximum = maximumCapacity();
    const std::optional<double> typed = historyCapacityTextfield->typedValue();
    // A fraction counts as not a whole number and is handled like unreadable text.
    if (!typed || *typed != std::trunc(*typed)) {
        // Half-typed text waits; text left at the end of editing is refused and the count from
        // before the edit comes back.
        if (editingFinished) {
            // The last value set is clamped again, in case the maximum has dropped since it was
            // set.
            const int previous = std::clamp(int(historyCapacityTextfield->lastSetValue()), 1, maximum);
            historyCapacityTextfield->setValue(previous);
            historyCapacityTextfield->showRefusal(L("Settings.Field.WholeNumberRange").arg(1).arg(maximum));
            // Stored only when it differs, which avoids an extra quick-selection refresh.
            if (previous != TaviSettings::shared().menuHistoryCapacity())
                storeCapacity(previous);
        }
        return;
    }
    // The clamp happens in double before the cast to int, so a huge typed number such as 1e12
    // cannot overflow the int.
    const int capacity = int(std::clamp(*typed, 1.0, double(maximum)));
    if (capacity != *typed) {
        historyCapacityTextfield->setValue(capacity);
        historyCapacityTextfield->showRefusal(L("Settings.Field.Corrected").arg(1).arg(maximum));
    } else if (editingFinished) {
        historyCapacityTextfield->acceptTypedValue(capacity);
    } else {
        historyCapacityTextfield->showRefusal(QString());
    }
    if (capacity != TaviSettings::shared().menuHistoryCapacity())
        storeCapacity(capacity);
}

// The stepped value is truncated to an int and stored.
void CategoryPreferencesViewController::capacityStepperAction(double value) { storeCapacity(int(value)); }

// --- Hide delay

void CategoryPreferencesViewController::storeDelay(double seconds)
{
    TaviSettings::shared().setHideColorBarDuration(seconds);
    post(NotificationName::colorBarDelayChanged, TaviSettings::shared().hideColorBarDuration());
}

void CategoryPreferencesViewController::delayTextChanged()
{
    const double maximum = maximumDelay();
    const std::optional<double> typed = delayTextfield->typedValue();
    if (!typed) {
        delayTextfield->setValue(std::clamp(TaviSettings::shared().hideColorBarDuration(), 1.0, maximum));
        delayTextfield->showRefusal(L("Settings.Field.NumberRange").arg(1).arg(maximum));
        return;
    }
    const double seconds = std::clamp(*typed, 1.0, maximum);
    if (seconds != *typed) {
        delayTextfield->setValue(seconds);
        delayTextfield->showRefusal(L("Settings.Field.Corrected").arg(1).arg(maximum));
    } else {
        delayTextfield->showRefusal(QString());
    }
    storeDelay(seconds);
}

void CategoryPreferencesViewController::delayChangeStepperAction(double value)
{
    // With auto-hide off, steps are ignored and nothing is stored, matching the field being
    // disabled.
    if (!autoHideBtn->isChecked())
        return;
    storeDelay(value);
}
