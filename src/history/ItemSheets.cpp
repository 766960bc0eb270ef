/*
 * Builds the three window-modal sheets opened over the history list: text editing, comments and
 * recognised text. makeSheet gives each sheet its name, title, modality and deletion on close, and
 * buttons adds the shared Save/Cancel box. The edit and comment sheets hold a copy of the item
 * passed to setItem. On save they hand the new value to TaviPBManager, run a caller-set callback
 * and accept; their reject asks before throwing away modified text. The recognition sheet starts
 * in a waiting state with a spinner, and its caller feeds it progress and then the result. It
 * raises a shared cancel flag when it closes or is destroyed.
 */
#include "history/ItemSheets.h"

#include "capture/TaviPBManager.h"
#include "controls/SpinningProgressIndicatorLayer.h"
#include "core/Alert.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/Strings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void makeSheet(QDialog *sheet, const char *objectName, const char *titleKey)
{
    sheet->setObjectName(QString::fromLatin1(objectName));
    sheet->setWindowTitle(L(titleKey));
    sheet->setWindowModality(Qt::WindowModal);
    // Each sheet deletes itself once closed, so its save methods check a QPointer before touching
    // it after running callbacks.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
}

QDialogButtonBox *buttons(QDialog *sheet, const char *acceptKey)
{
    auto *box = new QDialogButtonBox(sheet);
    QPushButton *accept = box->addButton(L(acceptKey), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("saveButton"));
    accept->setDefault(true);
    QPushButton *cancel = box->addButton(L("Actions.Sheet.Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is the user's choice to drop the changes; Escape and the window's close button ask.
    QObject::connect(box, &QDialogButtonBox::rejected, sheet, [sheet] { sheet->done(QDialog::Rejected); });
    return box;
}

} // namespace

// --- Text edit

TextEditViewController::TextEditViewController(TaviPBManager &manager, QWidget *parent)
    : QDialog(parent),
      m_manager(manager)
{
    makeSheet(this, "TextEditViewController", "Actions.EditText.title");
    editTextView = new QPlainTextEdit(this);
    editTextView->setObjectName(QStringLiteral("editTextView"));
    editTextView->setAccessibleName(L("Actions.EditText.title"));
    QDialogButtonBox *box = buttons(this, "Actions.Sheet.Save");
    connect(box, &QDialogButtonBox::accepted, this, &TextEditViewController::saveEditedItemText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(editTextView, 1);
    layout->addWidget(box);
    resize(420, 300);
}

void TextEditViewController::setItem(const PBItem &edited)
{
    // A copy of the item is kept, and the text is loaded only when the item has a data provider;
    // otherwise the field keeps what it had.
    item = edited;
    if (edited.dataProvider())
        editTextView->setPlainText(edited.dataProvider()->representedText());
}

void TextEditViewController::saveEditedItemText()
{
    if (!item)
        return;
    // textDidEdit may close and so delete the sheet; self is null then, and accept() is skipped.
    const QPointer<TextEditViewController> self(this);
    bool stored = false;
    // stored is read right after the call, so it is true only if updateText ran the completion
    // before returning.
    m_manager.updateText(*item, editTextView->toPlainText(), [&stored] { stored = true; });
    if (!stored) {
        // The item was deleted meanwhile (by another window): nothing to save into.
        LOG_INFO("saveEditedItemText()", QStringLiteral("The edited item is gone from the history"));
        // done(Rejected) rather than reject(), so no discard question is asked for text that has
        // nowhere to go.
        done(Rejected);
        return;
    }
    if (textDidEdit)
        textDidEdit();
    if (self)
        accept();
}

void TextEditViewController::reject()
{
    // Unmodified text closes at once; when the user declines to discard, the sheet stays open.
    if (editTextView->document()->isModified() && !askToDiscard(L("Actions.Sheet.Discard.message")))
        return;
    QDialog::reject();
}

// --- Comment

AddCommentVC::AddCommentVC(TaviPBManager &manager, QWidget *parent) : QDialog(parent), m_manager(manager)
{
    makeSheet(this, "AddCommentVC", "Actions.Comment.title");
    commentTextfield = new QLineEdit(this);
    commentTextfield->setObjectName(QStringLiteral("commentTextfield"));
    commentTextfield->setPlaceholderText(L("Category.List.Menu.AddComment"));
    commentTextfield->setAccessibleName(L("Actions.Comment.title"));
    commentTextfield->setMaxLength(kMaxLength);
    commentTextfield->setMinimumWidth(320);
    QDialogButtonBox *box = buttons(this, "Actions.Sheet.Save");
    connect(box, &QDialogButtonBox::accepted, this, &AddCommentVC::saveAction);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(commentTextfield);
    layout->addWidget(box);
}

void AddCommentVC::setItem(const PBItem &commented)
{
    item = commented;
    // With no comment the field stays empty. setText also resets the field's modified flag, so
    // closing without typing never asks.
    if (commented.comment())
        commentTextfield->setText(*commented.comment());
}

void AddCommentVC::reject()
{
    if (commentTextfield->isModified() && !askToDiscard(L("Actions.Sheet.Discard.message")))
        return;
    QDialog::reject();
}

// CRLF is turned into one space first, so a CRLF break yields one blank instead of two. Each
// remaining break character then becomes a space, and the result is trimmed and cut to kMaxLength.
// Example: "  a\r\nb\n " → "  a b\n " → "  a b  " → "a b". A blank-only text gives nullopt, which
// asks updateComment to remove the comment.
std::optional<QString> AddCommentVC::commentFrom(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    line = line.trimmed().left(kMaxLength);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

void AddCommentVC::saveAction()
{
    if (!item)
        return;
    const QPointer<AddCommentVC> self(this);
    // The sheet accepts whether or not the completion ran; didAddComment runs only from the
    // completion, and only while the sheet still exists.
    m_manager.updateComment(*item, commentFrom(commentTextfield->text()), [this, self] {
        if (self && didAddComment)
            didAddComment();
    });
    if (self)
        accept();
}

// --- Recognised text

ImageOCRResultVC::ImageOCRResultVC(Pasteboard &pasteboard, QWidget *parent) : QDialog(parent), m_pasteboard(pasteboard)
{
    makeSheet(this, "ImageOCRResultVC", "Actions.OCR.title");
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    m_spinner = new SpinningProgressIndicatorLayer(m_waiting);
    m_spinner->setFixedSize(32, 32);
    m_spinner->setForeColor(palette().color(QPalette::WindowText));
    m_progressLabel = new QLabel(L("Actions.OCR.Recognising"), m_waiting);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addStretch();
    waitingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    waitingLayout->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    waitingLayout->addStretch();

    resultTextView = new QPlainTextEdit(this);
    resultTextView->setObjectName(QStringLiteral("resultTextView"));
    resultTextView->setAccessibleName(L("Actions.OCR.title"));
    // The result view stays hidden until setResult; the waiting widget fills the space meanwhile.
    resultTextView->hide();

    auto *box = new QDialogButtonBox(this);
    m_copyButton = box->addButton(L("Actions.OCR.Copy"), QDialogButtonBox::AcceptRole);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    // Copy stays disabled while waiting, so Close is the only button that can be used.
    m_copyButton->setEnabled(false);
    m_closeButton = box->addButton(L("Actions.Sheet.Cancel"), QDialogButtonBox::RejectRole);
    m_closeButton->setObjectName(QStringLiteral("cancelButton"));
    connect(box, &QDialogButtonBox::accepted, this, &ImageOCRResultVC::copyToPasteboardAction);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_waiting, 1);
    layout->addWidget(resultTextView, 1);
    layout->addWidget(box);
    resize(420, 300);
    // The spinner starts indeterminate; the first setProgress switches it to a 0–100 value.
    m_spinner->startProgressAnimation();
}

// Raising the flag here as well covers a sheet destroyed without going through done().
ImageOCRResultVC::~ImageOCRResultVC() { m_cancel->store(true); }

void ImageOCRResultVC::setProgress(int percent)
{
    m_spinner->setDeterminate(true);
    m_spinner->setMaxValue(100);
    // Out-of-range percentages are clamped: 130 shows 100 and -5 shows 0.
    m_spinner->setDoubleValue(std::clamp(percent, 0, 100));
    m_progressLabel->setText(L("Actions.OCR.Progress").arg(std::clamp(percent, 0, 100)));
}

void ImageOCRResultVC::setResult(const QString &text)
{
    // Storing the result, even an empty string, ends the waiting state that isWaiting reports.
    result = text;
    m_spinner->stopProgressAnimation();
    m_waiting->hide();
    resultTextView->setPlainText(text);
    resultTextView->show();
    m_copyButton->setEnabled(true);
    m_copyButton->setDefault(true);
    // The focus was on Close, the one button enabled while waiting: a focused button takes Return.
    m_copyButton->setFocus(Qt::OtherFocusReason);
    // Nothing runs any more that the button would cancel.
    m_closeButton->setText(L("Actions.Sheet.Close"));
}

bool ImageOCRResultVC::isWaiting() const { return !result.has_value(); }

void ImageOCRResultVC::copyToPasteboardAction()
{
    // Nothing is copied before a result has arrived.
    if (isWaiting())
        return;
    PasteboardItem item;
    item.setString(PasteboardType::string, resultTextView->toPlainText());
    // The clipboard is cleared, then given one item that holds only the plain-text string.
    m_pasteboard.clear();
    m_pasteboard.write({item});
    accept();
}

void ImageOCRResultVC::done(int code)
{
    // accept, reject and closing all pass through done, so any way of closing tells the
    // recognition to stop.
    m_cancel->store(true);
    QDialog::done(code);
}
