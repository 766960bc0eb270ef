#include "preferences/SecondaryText.h"

#include "controls/Contrast.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace SecondaryText {

namespace {

// Keeps its widget's colour of one role in step with the palette the widget inherits.
class Follower : public QObject {
public:
    Follower(QWidget *widget, Kind kind, QPalette::ColorRole role, QList<QPalette::ColorRole> backgrounds)
        : QObject(widget),
          m_widget(widget),
          m_kind(kind),
          m_role(role),
          m_backgrounds(std::move(backgrounds))
    {
        widget->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Shown, it is where it draws: its foreground role follows the ancestor it was put in.
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
                || event->type() == QEvent::Show))
            update();
        return false;
    }

private:
    void update()
    {
        if (m_updating)
            return;
        m_updating = true;
        // The inherited palette: the widget's own holds the colour set here.
        const QWidget *parent = m_widget->parentWidget();
        const QPalette inherited = parent ? parent->palette() : QApplication::palette(m_widget);
        QPalette palette = m_widget->palette();
        // A label draws in its foreground role: Text, not WindowText, inside an item view.
        const QPalette::ColorRole role = m_role == QPalette::NoRole ? m_widget->foregroundRole() : m_role;
        const QColor wanted = color(inherited, m_kind, role, m_backgrounds);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, role, wanted);
        if (palette != m_widget->palette())
            m_widget->setPalette(palette);
        m_updating = false;
    }

    QWidget *m_widget;
    Kind m_kind;
    QPalette::ColorRole m_role;
    QList<QPalette::ColorRole> m_backgrounds;
    bool m_updating = false;
};

} // namespace

double contrastRatio(const QColor &foreground, const QColor &background)
{
    return Contrast::ratio(foreground, background);
}

QColor readable(const QColor &preferred, const QColor &text, const QList<QColor> &backgrounds)
{
    return Contrast::readable(preferred, text, backgrounds);
}

QColor color(const QPalette &palette, Kind kind, QPalette::ColorRole role,
             const QList<QPalette::ColorRole> &backgrounds)
{
    const QPalette::ColorRole textRole =
        role == QPalette::PlaceholderText || role == QPalette::Text ? QPalette::Text : QPalette::WindowText;
    const QColor text = palette.color(QPalette::Active, textRole);
    QList<QColor> behind;
    for (QPalette::ColorRole background : backgrounds)
        behind.append(palette.color(QPalette::Active, background));
    if (backgrounds.isEmpty()) {
        // A pane is painted in the window colour or, inside a tab or group frame, in one that
        // styles derive from the button colour, a little lighter.
        const QColor button = palette.color(QPalette::Active, QPalette::Button);
        behind = {palette.color(QPalette::Active, QPalette::Window), button, button.lighter(130)};
    }
    const QColor preferred =
        kind == Kind::Warning ? QColor(0xC0, 0x39, 0x2B) : palette.color(QPalette::Disabled, textRole);
    return readable(preferred, text, behind);
}

void apply(QWidget *widget, Kind kind, QPalette::ColorRole role, const QList<QPalette::ColorRole> &backgrounds)
{
    new Follower(widget, kind, role, backgrounds);
}

} // namespace SecondaryText
