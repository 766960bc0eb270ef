/*
 * Makes the toolkit's accessibility layer describe the bar. The factory builds a button interface
 * named from the category for each row, and a plain button for the add button. For any other
 * object it returns nullptr, so the toolkit's usual interfaces apply.
 */
#include "colorbar/ColorBarRowAccessible.h"

#include "colorbar/AddButtonView.h"
#include "colorbar/CategoryCellView.h"
#include "platform/Strings.h"

#include <QAccessibleWidget>

namespace {

class RowInterface : public QAccessibleWidget {
public:
    explicit RowInterface(CategoryCellView *row) : QAccessibleWidget(row, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *row = static_cast<const CategoryCellView *>(widget());
        // Only the name is replaced; a row without a category keeps the widget's default text.
        if (t != QAccessible::Name || !row->category())
            return QAccessibleWidget::text(t);
        const QString name = row->category()->name();
        const std::optional<qsizetype> count = row->knownItemCount();
        // With no known count, the name is used alone.
        if (!count)
            return name;
        // A count of 1 uses the singular string; any other count, 0 included, uses the plural one.
        return L(*count == 1 ? "ColorBar.Row.accessibleName.singular" : "ColorBar.Row.accessibleName.plural")
            .arg(name)
            .arg(*count);
    }
    // The drawn tab is part of the row.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (auto *row = qobject_cast<CategoryCellView *>(object))
        return new RowInterface(row);
    // The "+" at the bar's end (a widget of no class of its own to the toolkit).
    if (className == QLatin1String("QWidget"))
        if (auto *add = dynamic_cast<AddButtonView *>(object))
            return new QAccessibleWidget(add, QAccessible::Button);
    // Everything else falls back to the toolkit's other factories.
    return nullptr;
}

} // namespace

void ColorBarRowAccessible::installFactory()
{
    // A function-local static initialises once, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}
