/*
 * Builds a settings pane inside a scroll area as a two-column grid, with labels in column 0 and
 * controls in column 1, which stretches with the window. In InColumn mode column 0 is at least 160
 * pixels wide. Each adding method places its widget at m_row and then advances it, so rows appear
 * in call order and the methods must be called from top to bottom. finish() then stretches the row
 * after the last one. In Inline mode rows span both columns, and each label sits before its
 * control in a horizontal holder.
 */
#include "preferences/PaneLayout.h"

#include "preferences/SecondaryText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

PaneLayout::PaneLayout(QWidget *pane, Labels labels) : m_labels(labels)
{
    // The outer layout has no margins, so the scroll area fills the whole pane.
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pane);
    // With widgetResizable the content widget is resized along with the viewport instead of
    // keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    m_content = new QWidget(scroll);
    scroll->setWidget(m_content);
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(24, 12, 24, 12);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(6);
    // Only the control column takes extra width; the label column stays at its needed or minimum
    // width.
    m_grid->setColumnStretch(1, 1);
    if (m_labels == Labels::InColumn)
        m_grid->setColumnMinimumWidth(0, 160);
}

void PaneLayout::section(const QString &title)
{
    auto *label = new QLabel(title, m_content);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // A 10-pixel spacer row separates sections, except before the first, so the pane does not open
    // with a gap and every later section uses two rows.
    if (m_row > 0)
        m_grid->setRowMinimumHeight(m_row++, 10);
    m_grid->addWidget(label, m_row++, 0, 1, 2);
}

QCheckBox *PaneLayout::checkBox(const QString &text, const char *objectName, int indent)
{
    auto *box = new QCheckBox(text, m_content);
    box->setObjectName(QLatin1String(objectName));
    // Inline mode adds 12 pixels so check boxes line up with the 12-pixel margin of inline rows.
    // For example, indent 1 gives 20 pixels in InColumn mode and 32 in Inline mode.
    const int margin = 20 * indent + (m_labels == Labels::Inline ? 12 : 0);
    const int column = m_labels == Labels::Inline ? 0 : 1;
    const int span = m_labels == Labels::Inline ? 2 : 1;
    if (margin > 0) {
        // A grid cell has no margin of its own, so a holder widget carries it. The trailing
        // stretch keeps the box at its natural width instead of filling the cell.
        auto *holder = new QWidget(m_content);
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(margin, 0, 0, 0);
        layout->addWidget(box);
        layout->addStretch(1);
        m_grid->addWidget(holder, m_row++, column, 1, span);
    } else {
        m_grid->addWidget(box, m_row++, column, 1, span);
    }
    return box;
}

QComboBox *PaneLayout::comboBox(const QString &label, const char *objectName, const QStringList &items)
{
    auto *combo = new QComboBox(m_content);
    combo->setObjectName(QLatin1String(objectName));
    combo->addItems(items);
    combo->setMinimumWidth(200);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Beside its label (a sibling that has it as buddy): what names it over AT-SPI.
    row(label, combo, Qt::AlignLeft);
    return combo;
}

ValueStepperField *PaneLayout::stepperField(const QString &label, const char *objectName, ValueStepperField::Kind kind,
                                            const QString &unit, const QString &singularUnit)
{
    auto *holder = new QWidget(m_content);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new ValueStepperField(kind, holder);
    field->setObjectName(QLatin1String(objectName));
    // The accessible name on the line edit is what names the field for a screen reader, since a
    // stepper field is not a label's usual buddy.
    field->lineEdit()->setAccessibleName(label);
    layout->addWidget(field, 0, Qt::AlignTop);
    if (!unit.isEmpty()) {
        auto *unitLabel = new QLabel(unit, holder);
        unitLabel->setObjectName(QLatin1String(objectName) + QStringLiteral("Unit"));
        unitLabel->setContentsMargins(4, 0, 0, 0);
        field->addAccessory(unitLabel);
        // Without a singular form the unit text never changes. With one, it follows every edit: a
        // typed value of exactly 1.0 shows the singular, while 0, 2 or 1.5 show the plural.
        if (!singularUnit.isEmpty()) {
            QObject::connect(field->lineEdit(), &QLineEdit::textChanged, unitLabel,
                             [field, unitLabel, unit, singularUnit] {
                                 unitLabel->setText(field->typedValue() == 1.0 ? singularUnit : unit);
                             });
        }
    }
    layout->addStretch(1);
    row(label, holder);
    return field;
}

void PaneLayout::row(const QString &label, QWidget *control, Qt::Alignment alignment)
{
    // Label and control share one holder spanning both columns. The label is moved 4 pixels down
    // to line up with the control's text. The alignment argument is not used on this path.
    if (m_labels == Labels::Inline) {
        auto *holder = new QWidget(m_content);
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(12, 0, 0, 0);
        if (!label.isEmpty()) {
            auto *text = new QLabel(label, holder);
            text->setBuddy(control);
            layout->addWidget(text, 0, Qt::AlignTop);
            text->setContentsMargins(0, 4, 0, 0);
        }
        layout->addWidget(control, 0, Qt::AlignTop);
        layout->addStretch(1);
        m_grid->addWidget(holder, m_row++, 0, 1, 2);
        return;
    }
    // The label goes right-aligned into column 0 of the current row. m_row advances only after the
    // control is added, so both share one row.
    if (!label.isEmpty()) {
        auto *text = new QLabel(label, m_content);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setBuddy(control);
        m_grid->addWidget(text, m_row, 0, Qt::AlignRight | Qt::AlignTop);
        text->setContentsMargins(0, 4, 0, 0);
    }
    m_grid->addWidget(control, m_row++, 1, alignment);
}

QLabel *PaneLayout::note(const QString &text)
{
    auto *label = new QLabel(text, m_content);
    label->setWordWrap(true);
    SecondaryText::apply(label, SecondaryText::Kind::Help);
    // Notes follow the control column in InColumn mode, so they sit under the controls they
    // explain rather than under the labels.
    m_grid->addWidget(label, m_row++, m_labels == Labels::Inline ? 0 : 1, 1, m_labels == Labels::Inline ? 2 : 1);
    return label;
}

// Only the row after the last one stretches, so spare height collects below the content instead of
// pushing the rows apart.
void PaneLayout::finish() { m_grid->setRowStretch(m_row, 1); }
