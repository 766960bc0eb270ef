/*
 * A field that records a keyboard shortcut. Focus, a click, Space or Return start recording, and
 * the next non-modifier key with its modifiers becomes a chord, which commit() checks before
 * storing it and emitting shortcutValueChange. While recording, the shared ShortcutMonitor is
 * suspended, and the destructor resumes it if the view is destroyed mid-recording. A refused chord
 * leaves the old value in place and shows a reason under the box. The clear button, Backspace or
 * Delete commit no shortcut. An accessibility factory presents the view as a button whose value is
 * the text it displays.
 */
#include "preferences/ShortcutRecorderView.h"

#include "platform/ShortcutMonitor.h"
#include "platform/Strings.h"
#include "preferences/SecondaryText.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The US layout's shifted symbols and the keys they are on.
int unshiftedKey(int qtKey)
{
    // With Shift held, the key event may name the shifted symbol instead of the key, so Shift+1
    // can be stored as Shift with key 1. Backtab, Qt's name for Shift+Tab, maps back to Tab, and
    // unlisted keys pass through unchanged.
    switch (qtKey) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Colon: return Qt::Key_Semicolon;
    case Qt::Key_QuoteDbl: return Qt::Key_Apostrophe;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_AsciiTilde: return Qt::Key_QuoteLeft;
    case Qt::Key_Backtab: return Qt::Key_Tab;
    default: return qtKey;
    }
}

bool isModifierKey(int qtKey)
{
    // Modifier and lock keys never form a chord on their own; pressing one only updates the
    // display of held modifiers.
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

// F1 to F35 are the only keys accepted as a shortcut without Command, Control or Option.
bool isFunctionKey(int qtKey) { return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35; }

// The chords every text field of the desktop edits with (copy, cut, paste, select all, undo and
// redo, word deletion and word moves): a global hot key would take them from every program.
bool isTextEditingChord(const Shortcut &shortcut)
{
    const int key = Shortcut::qtKey(shortcut.keyCode);
    // Only exact modifier sets match. Control+C is refused, but Control+Alt+C is not an editing
    // chord here.
    if (shortcut.modifierFlags == Shortcut::kControl) {
        switch (key) {
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Z:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Insert:
        case Qt::Key_Left:
        case Qt::Key_Right: return true;
        default: return false;
        }
    }
    // With Shift added, only redo (Z) and word selection to the left or right are refused.
    if (shortcut.modifierFlags == (Shortcut::kControl | Shortcut::kShift))
        return key == Qt::Key_Z || key == Qt::Key_Left || key == Qt::Key_Right;
    return false;
}

// For a screen reader: a button (pressed, it records) named by its label, whose value is the
// shortcut it shows.
class RecorderInterface : public QAccessibleWidget {
public:
    explicit RecorderInterface(ShortcutRecorderView *view) : QAccessibleWidget(view, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        // Value and Description both return the displayed text, so a screen reader announces the
        // shortcut, the recording prompt or the placeholder.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return static_cast<const ShortcutRecorderView *>(widget())->displayedText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *recorderInterface(const QString &, QObject *object)
{
    // Every other object gets null, so Qt goes on to other factories for it.
    if (auto *view = qobject_cast<ShortcutRecorderView *>(object))
        return new RecorderInterface(view);
    return nullptr;
}

} // namespace

ShortcutRecorderView::ShortcutRecorderView(QWidget *parent) : QWidget(parent)
{
    // A function-local static installs the factory once per process, when the first view is made.
    static const bool accessible = [] {
        QAccessible::installFactory(recorderInterface);
        return true;
    }();
    Q_UNUSED(accessible);
    // Strong focus matters because gaining focus by Tab or by click starts recording.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto *box = new QWidget(this);
    box->setFixedHeight(26);
    box->setMinimumWidth(180);
    box->setMaximumWidth(280);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 0, 4, 0);
    m_text = new QLabel(box);
    m_text->setObjectName(QStringLiteral("shortcutText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_clear = new QToolButton(box);
    m_clear->setObjectName(QStringLiteral("clearShortcutBtn"));
    m_clear->setText(QStringLiteral("\u2715"));
    m_clear->setAutoRaise(true);
    // The clear button never takes focus, so clicking it does not move focus away from the field.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolTip(L("Settings.Shortcut.Clear"));
    m_clear->setAccessibleName(L("Settings.Shortcut.Clear"));
    m_clear->setFixedSize(18, 18);
    row->addWidget(m_text, 1);
    row->addWidget(m_clear);
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("refusalLabel"));
    SecondaryText::apply(m_reason, SecondaryText::Kind::Warning);
    m_reason->setWordWrap(true);
    m_reason->hide();
    outer->addWidget(box, 0, Qt::AlignLeft);
    outer->addWidget(m_reason);
    // Clearing goes through commit with no shortcut: it skips every check, stops recording and
    // emits the change.
    connect(m_clear, &QToolButton::clicked, this, [this] { commit(std::nullopt); });
    updateText();
}

ShortcutRecorderView::~ShortcutRecorderView()
{
    // Without this, the monitor would stay suspended after a view is destroyed while recording.
    if (m_recording)
        ShortcutMonitor::shared().setSuspended(false);
}

void ShortcutRecorderView::setShortcutValue(const std::optional<Shortcut> &shortcut)
{
    // Unlike commit, this runs no checks, leaves any refusal text in place and emits no signal.
    m_value = shortcut;
    updateText();
}

std::optional<Shortcut> ShortcutRecorderView::chordOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Key 0 and Key_unknown come from keys Qt cannot name; they give no chord.
    if (isModifierKey(qtKey) || qtKey == 0 || qtKey == Qt::Key_unknown)
        return std::nullopt;
    if (modifiers & Qt::ShiftModifier)
        qtKey = unshiftedKey(qtKey);
    // Keypad and other modifier bits are dropped; only Shift, Control, Alt and Meta reach the
    // chord.
    return Shortcut::fromQtKeyEvent(
        qtKey, modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

QString ShortcutRecorderView::basicRefusal(const Shortcut &shortcut)
{
    if (!shortcut.isValid())
        return L("Settings.Shortcut.Refused.NoKey");
    // A chord needs Command, Control or Option unless its key is a function key. For example,
    // Shift+A is refused, while F5 alone is accepted.
    const quint32 needed = Shortcut::kCommand | Shortcut::kControl | Shortcut::kOption;
    if (!(shortcut.modifierFlags & needed) && !isFunctionKey(Shortcut::qtKey(shortcut.keyCode)))
        return L("Settings.Shortcut.Refused.NeedsModifier");
    // Control+V passes the modifier rule above but is still refused here.
    if (isTextEditingChord(shortcut))
        return L("Settings.Shortcut.Refused.EditsText").arg(shortcut.displayText());
    return QString();
}

// A hidden label means no refusal, whatever text it still holds.
QString ShortcutRecorderView::refusal() const { return m_reason->isHidden() ? QString() : m_reason->text(); }

QString ShortcutRecorderView::displayedText() const { return m_text->text(); }

void ShortcutRecorderView::showRefusal(const QString &reason)
{
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
}

void ShortcutRecorderView::setRecording(bool recording)
{
    // The guard ensures the monitor gets exactly one suspend or resume for each change of state.
    if (m_recording == recording)
        return;
    m_recording = recording;
    // Our own grabs would take the chord before this view sees it.
    ShortcutMonitor::shared().setSuspended(recording);
    updateText();
    update();
}

void ShortcutRecorderView::commit(const std::optional<Shortcut> &shortcut)
{
    if (shortcut) {
        // The built-in rules run first; the owner's shortcutValidator sees only chords that pass
        // them.
        QString reason = basicRefusal(*shortcut);
        if (reason.isEmpty() && shortcutValidator)
            reason = shortcutValidator(*shortcut);
        // On a refusal, recording goes on and the previous value stays, so the user can press
        // another chord.
        if (!reason.isEmpty()) {
            showRefusal(reason);
            updateText();
            return;
        }
    }
    // A missing (cleared) shortcut reaches this point without any check.
    showRefusal(QString());
    m_value = shortcut;
    // Recording stops before the signal, so handlers see the view idle and holding its new value.
    setRecording(false);
    clearFocus();
    updateText();
    Q_EMIT shortcutValueChange(m_value);
}

void ShortcutRecorderView::updateText(Qt::KeyboardModifiers held)
{
    QString text;
    if (m_recording) {
        const QString modifiers =
            Shortcut::modifierText(Shortcut::fromQtKeyEvent(Qt::Key_A, held).value_or(Shortcut()).modifierFlags);
        text = modifiers.isEmpty() ? L("Settings.Shortcut.TypeShortcut") : modifiers + QStringLiteral("+…");
    } else {
        text = m_value ? m_value->displayText() : L("Settings.Shortcut.Record");
    }
    m_text->setText(text);
    // An empty, idle field shows its prompt in the help colour, adjusted to read against Base. A
    // set value or an active recording uses the full Text colour.
    QPalette palette = m_text->palette();
    // The box is painted in the field colour.
    palette.setColor(QPalette::WindowText, (m_value || m_recording)
                                               ? this->palette().color(QPalette::Text)
                                               : SecondaryText::color(this->palette(), SecondaryText::Kind::Help,
                                                                      QPalette::PlaceholderText, {QPalette::Base}));
    m_text->setPalette(palette);
    // The clear button is hidden while recording, so it shows only for a stored value in the idle
    // state.
    m_clear->setVisible(m_value.has_value() && !m_recording);
}

void ShortcutRecorderView::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        // When idle, Space or Return start recording from the keyboard; any other key goes to
        // QWidget, so Tab still moves focus.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
            setRecording(true);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    // The keypad flag is dropped, so a keypad key gives the same chord as it would without it.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Escape alone cancels: the old value is kept and no signal is sent.
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        showRefusal(QString());
        setRecording(false);
        clearFocus();
        return;
    }
    // Backspace or Delete alone clears the shortcut. With a modifier they are recorded as chords
    // instead, and Control+Backspace is then refused as a text-editing chord.
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        commit(std::nullopt);
        return;
    }
    if (isModifierKey(key)) {
        updateText(modifiers);
        return;
    }
    const std::optional<Shortcut> chord = chordOf(key, modifiers);
    // A key that cannot form a chord keeps the view recording and shows why.
    if (!chord) {
        showRefusal(L("Settings.Shortcut.Refused.NoKey"));
        return;
    }
    commit(chord);
}

bool ShortcutRecorderView::event(QEvent *event)
{
    // Tab and the like are chords too while recording.
    if (event->type() == QEvent::ShortcutOverride && m_recording) {
        // Accepting ShortcutOverride stops application shortcuts and actions from taking the key,
        // so it arrives in keyPressEvent as a chord.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyRelease && m_recording) {
        // Releasing a modifier refreshes the display. For example, with Control and Shift held,
        // releasing Shift leaves only Control shown.
        updateText(static_cast<QKeyEvent *>(event)->modifiers());
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorderView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    setRecording(true);
}

void ShortcutRecorderView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing focus abandons the recording: the value stays, and any refusal text stays shown.
    setRecording(false);
}

void ShortcutRecorderView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // A click starts recording even when the view already has focus, a case in which no focus-in
    // event arrives.
    setFocus(Qt::MouseFocusReason);
    setRecording(true);
}

void ShortcutRecorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box takes the size of the inner row widget, which is 26 pixels high, not the whole view,
    // so the refusal label below stays outside it. The half-pixel offsets keep the 1-pixel outline
    // sharp.
    const QRectF box = QRectF(0.5, 0.5, m_text->parentWidget()->width() - 1, 25);
    const QPalette &palette = this->palette();
    // While recording, the outline thickens to 2 pixels and takes the highlight colour.
    painter.setPen(
        QPen(m_recording ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid), m_recording ? 2 : 1));
    // A disabled view is filled with the window colour instead of the field colour.
    painter.setBrush(palette.color(isEnabled() ? QPalette::Base : QPalette::Window));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}
