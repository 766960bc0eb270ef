/*
 * Gives plain QWidget objects accessibility interfaces through a factory: the role stored by
 * setRole when there is one, else Window for top-level widgets. labelComboBox names a combo box
 * through a hidden buddy label.
 */
#include "controls/AccessibleNames.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace AccessibleNames {

namespace {

// Dynamic property holding a QAccessible::Role as an int, written by setRole and read by
// windowInterface.
const char *const kRole = "taviAccessibleRole";

// Asked for each class of an object from the most derived up: a window whose first class the
// toolkit knows is QWidget itself.
QAccessibleInterface *windowInterface(const QString &className, QObject *object)
{
    // Returns nullptr for every other class name and non-widget, so the toolkit's own lookup goes
    // on.
    if (className != QLatin1String("QWidget") || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (const QVariant role = widget->property(kRole); role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    // A plain non-window widget without a role gets nullptr and keeps the default handling.
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

void installWindowRoles()
{
    // A function-local static is initialised once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void setRole(QWidget *widget, QAccessible::Role role, const QString &name)
{
    widget->setProperty(kRole, int(role));
    widget->setAccessibleName(name);
}

void labelComboBox(QComboBox *combo, const QString &name)
{
    QWidget *parent = combo->parentWidget();
    // Without a parent the combo box is left unnamed, including its accessible name.
    if (!parent)
        return;
    // The label is owned by the combo box's parent and is named after the combo box's objectName.
    auto *label = new QLabel(name, parent);
    label->setObjectName(combo->objectName() + QStringLiteral("Label"));
    label->setBuddy(combo);
    label->hide();
    combo->setAccessibleName(name);
}

} // namespace AccessibleNames
