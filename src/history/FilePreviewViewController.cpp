/*
 * Previews a copied file as its image, its first PDF page or the start of its text, or else as a
 * card with icon, name, size and type. configure runs read on the global queue, which checks the
 * file and decodes what it can into a Content value, and hands the result back to the main queue.
 * A request counter drops results of earlier configure calls, so only the latest shows.
 * updatePreview then shows the widgets for the content's kind, sizes them and emits
 * previewUpdated.
 */
#include "history/FilePreviewViewController.h"

#include "core/FileIcon.h"
#include "history/ImagePreviewViewController.h"
#include "history/PdfRenderer.h"
#include "platform/DispatchQueue.h"
#include "platform/LoadableModule.h"
#include "platform/LockedFiles.h"
#include "platform/Log.h"
#include "platform/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

FilePreviewViewController::FilePreviewViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilePreviewViewController"));
    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    // The text box starts at the full box; updatePreview shrinks it to its text.
    m_text->setFixedSize(kBox, kBox);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_details = new QLabel(this);
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setMinimumWidth(240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_image);
    layout->addWidget(m_text);
    layout->addWidget(m_icon);
    layout->addWidget(m_details);
    // Image and text stay hidden until a read says which kind to show.
    m_image->hide();
    m_text->hide();
}

// Runs on a worker thread and touches no widgets; kind is set only when an image, a PDF page or
// text was obtained.
FilePreviewViewController::Content FilePreviewViewController::read(const QUrl &fileURL)
{
    Content content;
    // A non-local URL gets an empty path and so is reported missing, named by the URL's file name.
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : QString();
    const QFileInfo info(path);
    content.name = info.fileName().isEmpty() ? fileURL.fileName() : info.fileName();
    if (path.isEmpty() || !info.exists() || !info.isReadable()) {
        content.missing = true;
        LOG_INFO("FilePreviewViewController.read",
                 QStringLiteral("A copied file is gone or unreadable; its card is shown"));
        return content;
    }
    // -1 marks no size, as for a directory, and the card then leaves it out.
    content.size = info.isFile() ? info.size() : -1;
    // A database this process has open (a copy of the history's own file, say) is never opened
    // here: closing the descriptor would drop the locks the store's connections hold on it.
    const bool locked = LockedFiles::isHeld(path);
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(info, locked ? QMimeDatabase::MatchExtension : QMimeDatabase::MatchDefault);
    content.type = mime.comment();
    // Directories and locked files keep the card with name and type only.
    if (info.isDir() || locked)
        return content;
    // An image file that then fails to decode keeps the card and is not tried as a PDF or as text.
    if (QImageReader(path).canRead()) {
        content.image = ImagePreviewViewController::decodeFileForPreview(path);
        if (!content.image.isNull()) {
            content.kind = Content::Kind::image;
            return content;
        }
        LOG_INFO("FilePreviewViewController.read", QStringLiteral("An image file does not decode; its card is shown"));
        return content;
    }
    if (mime.inherits(QStringLiteral("application/pdf"))) {
        // On this worker thread: the first PDF loads the module and maps Qt PDF's libraries.
        if (const QFunctionPointer entry = LoadableModule::entry(QString::fromLatin1(kPdfModule), kPdfRendererEntry)) {
            content.image = reinterpret_cast<PdfRendererEntry>(entry)()->firstPage(path, [](const QSize &page) {
                // The page size is scaled to fit the square box, keeping its aspect ratio, and
                // then passed through fittedSize.
                return ImagePreviewViewController::fittedSize(page.scaled(kBox, kBox, Qt::KeepAspectRatio));
            });
            if (!content.image.isNull()) {
                content.kind = Content::Kind::pdf;
                return content;
            }
        }
        LOG_INFO("FilePreviewViewController.read", QStringLiteral("A PDF file does not render; its card is shown"));
        return content;
    }
    if (mime.inherits(QStringLiteral("text/plain"))) {
        QFile file(path);
        // A text file that fails to open keeps the card.
        if (file.open(QIODevice::ReadOnly)) {
            // Only the first kTextBytes bytes are read, however long the file.
            const QByteArray start = file.read(kTextBytes);
            // Stateless decoding keeps nothing between calls, so bad or cut-off bytes at the end
            // are decoded in this single call.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            content.text = decoder(start);
            content.kind = Content::Kind::text;
        }
    }
    return content;
}

void FilePreviewViewController::configure(const QUrl &fileURL)
{
    fileUrl = fileURL;
    // Each call takes a new number; a result carrying an older number arrives after a later
    // configure and is dropped.
    const quint64 request = ++m_request;
    m_loading = true;
    setWindowTitle(fileURL.fileName());
    // When embedded, the enclosing window's title follows too.
    if (window() != this)
        window()->setWindowTitle(fileURL.fileName());
    const QPointer<FilePreviewViewController> self(this);
    // The worker never touches the widget; the QPointer is checked back on the main queue, since
    // the widget may be destroyed before the read ends.
    GlobalQueue::async([self, fileURL, request] {
        Content content = read(fileURL);
        MainQueue::async([self, request, content] {
            if (self && self->m_request == request)
                self->updatePreview(content);
        });
    });
}

void FilePreviewViewController::updatePreview(const Content &content)
{
    m_loading = false;
    m_content = content;
    m_image->setVisible(content.kind == Content::Kind::image || content.kind == Content::Kind::pdf);
    m_text->setVisible(content.kind == Content::Kind::text);
    m_icon->setVisible(content.kind == Content::Kind::card);
    m_details->setVisible(content.kind == Content::Kind::card);
    switch (content.kind) {
    case Content::Kind::image:
    case Content::Kind::pdf:
        m_image->setPixmap(QPixmap::fromImage(content.image));
        m_image->setFixedSize(content.image.size());
        break;
    case Content::Kind::text: {
        m_text->setPlainText(content.text);
        // As large as its start needs, up to the box: a line of text gets a small preview.
        const int chrome = 2 * (m_text->frameWidth() + int(m_text->document()->documentMargin())) + 4;
        // Measures at most 4000 characters, wrapped to the box's inner width.
        const QRect needed = m_text->fontMetrics().boundingRect(
            QRect(0, 0, kBox - chrome, 100 * kBox), Qt::TextWordWrap | Qt::TextExpandTabs, content.text.left(4000));
        // Example: one line measuring 90 by 16 with chrome 14 gives 104 by 30, raised to the 160
        // by 60 minimum; long text is capped at kBox each way.
        m_text->setFixedSize(std::clamp(needed.width() + chrome, 160, int(kBox)),
                             std::clamp(needed.height() + chrome, 60, int(kBox)));
        break;
    }
    case Content::Kind::card: {
        const auto icon = fileIcon(fileUrl.toString());
        // With no icon the label gets an empty pixmap.
        m_icon->setPixmap(icon ? icon->pixmap(128, 128) : QPixmap());
        QStringList lines{content.name};
        // A missing file shows a note in place of its size and type.
        if (content.missing) {
            lines.append(L("Category.Preview.FileMissing"));
        } else {
            if (content.size >= 0)
                lines.append(QLocale().formattedDataSize(content.size));
            if (!content.type.isEmpty())
                lines.append(content.type);
        }
        m_details->setText(lines.join(QLatin1Char('\n')));
        break;
    }
    }
    // The widget, and its window when embedded, fit the new content before previewUpdated is
    // emitted.
    adjustSize();
    if (window() != this)
        window()->adjustSize();
    Q_EMIT previewUpdated();
}
