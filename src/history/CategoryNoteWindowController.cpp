/*
 * Runs a note editor window with a title line, a plain-text body, live line, character and word
 * counts, and Save and Cancel buttons. After edit() loads an existing note, writes update that
 * note; otherwise the first write adds a new note and later writes update it. When enabled in the
 * settings, a single-shot timer restarted on each body change saves automatically. m_dirty tracks
 * edits not yet written. Closing asks before discarding unsaved text unless it goes through
 * closeWithoutAsking. The window deletes itself on close and calls willCloseBlock just before.
 */
#include "history/CategoryNoteWindowController.h"

#include "capture/TaviPBManager.h"
#include "controls/Contrast.h"
#include "controls/NoteTextView.h"
#include "controls/WindowKeys.h"
#include "core/Alert.h"
#include "core/PBNoteItemProvider.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/Log.h"
#include "platform/Strings.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

CategoryNoteWindowController::CategoryNoteWindowController(TaviPBManager &manager, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_manager(manager)
{
    setObjectName(QStringLiteral("CategoryNoteWindowController"));
    setWindowTitle(L("Actions.Note.title"));
    // The widget is destroyed once closed, so anything holding it must be able to see it vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    noteTitleTextfield = new QLineEdit(this);
    noteTitleTextfield->setObjectName(QStringLiteral("noteTitleTextfield"));
    noteTitleTextfield->setPlaceholderText(L("Actions.Note.TitlePlaceholder"));
    QFont titleFont = noteTitleTextfield->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    noteTitleTextfield->setFont(titleFont);
    noteContentTextView = new NoteTextView(this);
    noteContentTextView->setObjectName(QStringLiteral("noteContentTextView"));
    // The body stays plain text; pasted formatting is dropped.
    noteContentTextView->setAcceptRichText(false);
    linesCountLabel = new QLabel(this);
    linesCountLabel->setObjectName(QStringLiteral("linesCountLabel"));
    charactersCountLabel = new QLabel(this);
    charactersCountLabel->setObjectName(QStringLiteral("charactersCountLabel"));
    wordsCountLabel = new QLabel(this);
    wordsCountLabel->setObjectName(QStringLiteral("wordsCountLabel"));
    autoSavedLabel = new QLabel(this);
    autoSavedLabel->setObjectName(QStringLiteral("autoSavedLabel"));
    autoSavedLabel->hide();
    saveNoteBtn = new QPushButton(L("Actions.Sheet.Save"), this);
    saveNoteBtn->setObjectName(QStringLiteral("saveNoteBtn"));
    saveNoteBtn->setDefault(true);
    cancelNoteBtn = new QPushButton(L("Actions.Sheet.Cancel"), this);
    cancelNoteBtn->setObjectName(QStringLiteral("cancelNoteBtn"));
    autoSaveTimer = new QTimer(this);
    // Single-shot and restarted on every change, so autosave fires autoSaveTimeInterval after the
    // last change.
    autoSaveTimer->setSingleShot(true);

    auto *counts = new QHBoxLayout;
    for (const auto &[key, label] :
         {std::pair{"Actions.Note.Lines", linesCountLabel}, std::pair{"Actions.Note.Characters", charactersCountLabel},
          std::pair{"Actions.Note.Words", wordsCountLabel}}) {
        auto *name = new QLabel(L(key), this);
        // Quieter than the counts, yet readable on the window.
        QPalette quiet = name->palette();
        quiet.setColor(QPalette::WindowText,
                       Contrast::readable(quiet.color(QPalette::Disabled, QPalette::WindowText),
                                          quiet.color(QPalette::WindowText), {quiet.color(QPalette::Window)}));
        name->setPalette(quiet);
        counts->addWidget(name);
        counts->addWidget(label);
        counts->addSpacing(10);
    }
    counts->addStretch();
    counts->addWidget(autoSavedLabel);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancelNoteBtn);
    actions->addWidget(saveNoteBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(noteTitleTextfield);
    layout->addWidget(noteContentTextView, 1);
    layout->addLayout(counts);
    layout->addLayout(actions);
    resize(520, 460);
    // Return in the title saves, as the default button says; in the text it starts a new line.
    WindowKeys::pressDefaultButtonOnReturn(this);

    // Ctrl+S saves from anywhere in this window.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, &CategoryNoteWindowController::saveNote);
    connect(saveNoteBtn, &QPushButton::clicked, this, &CategoryNoteWindowController::saveNote);
    connect(cancelNoteBtn, &QPushButton::clicked, this, &CategoryNoteWindowController::closeWithoutAsking);
    connect(noteContentTextView, &QTextEdit::textChanged, this, &CategoryNoteWindowController::textDidChange);
    // textEdited fires only on user edits, not on setText, so loading a note in edit() does not
    // mark the title dirty.
    connect(noteTitleTextfield, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(autoSaveTimer, &QTimer::timeout, this, &CategoryNoteWindowController::autoSave);
    m_counter = new NoteCounter(*noteContentTextView->document(), this);
    connect(m_counter, &NoteCounter::countsChanged, this, &CategoryNoteWindowController::showCounts);
    // The initial counts are shown for the empty body.
    showCounts(m_counter->counts());
}

CategoryNoteWindowController::~CategoryNoteWindowController() = default;

void CategoryNoteWindowController::edit(const PBItem &note)
{
    // Marks the window as editing an existing item, so writeNote updates it instead of adding a
    // new one.
    isUpdated = true;
    item = note;
    const auto &provider = note.dataProvider();
    // Only a note provider fills the fields, and the body only when it has one. Otherwise the
    // fields keep their current text.
    if (const auto *noteProvider = provider ? provider->as<PBNoteItemProvider>() : nullptr) {
        noteTitleTextfield->setText(noteProvider->representedText());
        if (const auto body = noteProvider->body())
            noteContentTextView->setPlainText(*body);
    }
    // setPlainText above emitted textChanged, which set m_dirty and may have started the timer;
    // both are undone so a freshly loaded note counts as unsaved nothing.
    m_dirty = false;
    autoSaveTimer->stop();
}

void CategoryNoteWindowController::textDidChange()
{
    m_dirty = true;
    if (TaviSettings::shared().enableAutoSaveNote())
        autoSaveTimer->start(autoSaveTimeInterval);
}

void CategoryNoteWindowController::showCounts(const NoteCounts &counts)
{
    // The counts last shown are kept in m_shown.
    m_shown = counts;
    linesCountLabel->setText(QString::number(counts.lines));
    charactersCountLabel->setText(QString::number(counts.characters));
    wordsCountLabel->setText(QString::number(counts.words));
}

bool CategoryNoteWindowController::isEmpty() const
{
    // Empty only when both the title and the body are empty.
    return noteTitleTextfield->text().isEmpty() && noteContentTextView->document()->isEmpty();
}

void CategoryNoteWindowController::autoSave()
{
    const QString title = noteTitleTextfield->text();
    const QString body = noteContentTextView->toPlainText();
    // Nothing is written while both fields are empty.
    if (title.isEmpty() && body.isEmpty())
        return;
    // A refused write leaves m_dirty set and the saved label unchanged.
    if (writeNote(title, body) == NoteWrite::refused)
        return;
    m_dirty = false;
    // The saved label shows the current time in the locale's long format.
    const QString when = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    autoSavedLabel->setText(L("Note.AutoSave.Title").arg(when));
    autoSavedLabel->show();
}

void CategoryNoteWindowController::saveNote()
{
    const QString title = noteTitleTextfield->text();
    const QString body = noteContentTextView->toPlainText();
    // Saving needs both a title and a body. When the title is empty (even if both are), the alert
    // names the title.
    if (title.isEmpty() || body.isEmpty()) {
        showAlert(L("Note.Alert.MissingDetails.title"),
                  L(title.isEmpty() ? "Note.Alert.Title.message" : "Note.Alert.Content.message"),
                  L("Note.Alert.confirm"));
        return;
    }
    const NoteWrite written = writeNote(title, body);
    if (written == NoteWrite::refused)
        return;
    // The event tells a new note apart from an edited one.
    Analytics::trackEvent(written == NoteWrite::added ? QStringLiteral("Note_Add") : QStringLiteral("Note_Edit"));
    m_dirty = false;
    // The text was just written, so closing does not ask.
    closeWithoutAsking();
}

CategoryNoteWindowController::NoteWrite CategoryNoteWindowController::writeNote(const QString &title,
                                                                                const QString &body)
{
    if (!isUpdated || !item) {
        // The first write of a new note adds it. isUpdated is then set, so the next writes update
        // the same item.
        item = m_manager.addNote(title, body);
        isUpdated = true;
        return NoteWrite::added;
    }
    auto provider = PBNoteItemProvider::make(title, body);
    // If no provider can be made from the text, nothing is written and the call reports refused.
    if (!provider)
        return NoteWrite::refused;
    item->setDataProvider(std::move(*provider));
    m_manager.updateNote(*item);
    return NoteWrite::updated;
}

void CategoryNoteWindowController::escape()
{
    Analytics::trackEvent(QStringLiteral("NotePage_ESC"));
    // An empty note closes at once; otherwise the user must agree to discard it.
    if (isEmpty() || confirmDiscard())
        closeWithoutAsking();
}

bool CategoryNoteWindowController::confirmDiscard()
{
    return askToDiscard(L("Category.Alert.NoteExitWithContent.message"));
}

void CategoryNoteWindowController::closeWithoutAsking()
{
    // The flag tells closeEvent not to ask again.
    m_closing = true;
    close();
}

void CategoryNoteWindowController::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+W asks as Escape does before text is thrown away.
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || event->matches(QKeySequence::Close)) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CategoryNoteWindowController::closeEvent(QCloseEvent *event)
{
    // Closed by the window's own button with unsaved text: ask as Escape does.
    if (!m_closing && m_dirty && !isEmpty() && !confirmDiscard()) {
        event->ignore();
        return;
    }
    // The timer is stopped so autosave cannot fire on a closing window.
    autoSaveTimer->stop();
    if (willCloseBlock)
        willCloseBlock(this);
    QWidget::closeEvent(event);
}
