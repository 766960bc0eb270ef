/*
 * Shows an item's text in a read-only browser and gives the browser a fixed size that fits the
 * text. configure() picks rich HTML or plain text for the item. measure() lays out a trimmed copy
 * at the maximum width, and applySize() turns that size into the browser's fixed size. The browser
 * follows no links and loads no resources.
 */
#include "history/TextContentViewController.h"

#include "core/HtmlReading.h"
#include "core/TaviSettings.h"
#include "platform/Log.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// A browser that never fetches what a document names: no image, file or address is loaded.
class NoResourceBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // Every resource request yields an empty value and never reaches the base loader.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QFont systemFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

QString shownText(const QString &text)
{
    if (text.size() <= TextContentViewController::kShownCharacters)
        return text;
    // The cut is marked with an ellipsis on a line of its own; measuring applies its own separate
    // limit.
    return text.left(TextContentViewController::kShownCharacters) + QStringLiteral("\n\u2026");
}

} // namespace

TextContentViewController::TextContentViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TextContentViewController"));
    auto *browser = new NoResourceBrowser(this);
    // The document itself would read local files named in copied HTML: it refuses them too.
    browser->setDocument(new SafeTextDocument(browser));
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    // NoFocus leaves key presses with whichever window has the focus.
    browser->setFocusPolicy(Qt::NoFocus);
    contentTextView = browser;
    contentTextView->setObjectName(QStringLiteral("contentTextView"));
    // One surface, the text's, to the popover's border, however short the text.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(contentTextView);
}

QSizeF TextContentViewController::measure(const QString &text, const QFont &font)
{
    QTextDocument document;
    document.setDefaultFont(font);
    // Only the first kMeasuredCharacters characters count toward the size, which keeps a very long
    // text cheap to lay out.
    document.setPlainText(text.left(kMeasuredCharacters));
    return measure(document);
}

QSizeF TextContentViewController::measure(const QTextDocument &shown)
{
    // A copy laid out in the box: rich text by its own fonts, margins and pictures' places.
    const std::unique_ptr<QTextDocument> document(shown.clone());
    // The copy is trimmed the same way, from kMeasuredCharacters to the end, while the shown
    // document keeps all of its text.
    if (document->characterCount() > kMeasuredCharacters) {
        QTextCursor tail(document.get());
        tail.setPosition(kMeasuredCharacters);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
    }
    // With no margin and the maximum width set, idealWidth() is the width the widest wrapped line
    // needs, and the height is that of the wrapped text; both are then capped.
    document->setDocumentMargin(0);
    document->setTextWidth(kMaxWidth);
    const QSizeF size(document->idealWidth(), document->size().height());
    return {std::min<qreal>(size.width(), kMaxWidth), std::min<qreal>(size.height(), kMaxHeight)};
}

void TextContentViewController::applySize(const QSizeF &used)
{
    textHeightConstraint = int(std::ceil(used.height()));
    // Ten pixels are added to the rounded-up width, capped at kMaxWidth. For example, a measured
    // 200.3 by 50.2 gives a height of 51 and a width of 211 when kMaxWidth is larger.
    textWidthConstraint = std::min(int(std::ceil(used.width())) + 10, int(kMaxWidth));
    // The browser's own margins come on top of the text's size.
    const int frame = 2 * int(contentTextView->document()->documentMargin()) + 4;
    contentTextView->setFixedSize(textWidthConstraint + frame, textHeightConstraint + frame);
}

void TextContentViewController::configure(const PBItemProvider &provider)
{
    // The view is cleared first, so a provider of neither kind leaves it empty at its last size.
    contentTextView->clear();
    if (const auto *text = provider.as<PBTextItemProvider>()) {
        const QString plain = text->representedText();
        const bool rich = !TaviSettings::shared().alwaysCopyPlainText();
        const QVariant richData = text->accosicatedData();
        // Rich text is shown only while the plain-text setting is off and the stored rich data is
        // at most kMaxRichBytes; larger data is logged and shown as plain text.
        if (rich && richData.toByteArray().size() <= kMaxRichBytes) {
            const auto fragment = text->attributedString();
            if (!fragment)
                return;
            // The default font is set before the HTML, so text without a font of its own takes the
            // 12-pixel system font.
            contentTextView->document()->setDefaultFont(systemFont(12));
            contentTextView->setHtml(fragment->toHtml());
            applySize(measure(*contentTextView->document()));
            return;
        }
        if (rich)
            LOG_INFO(
                "TextContentViewController.configure",
                QStringLiteral("Rich text of %1 bytes previewed as plain text").arg(richData.toByteArray().size()));
        contentTextView->document()->setDefaultFont(systemFont(12));
        contentTextView->setPlainText(shownText(plain));
        applySize(measure(plain, systemFont(12)));
        return;
    }
    if (const auto *other = provider.as<PBOtherItemProvider>()) {
        const QString plain = other->representedText();
        // Clips of the other kind use a 16-pixel font for both showing and measuring.
        contentTextView->document()->setDefaultFont(systemFont(16));
        contentTextView->setPlainText(shownText(plain));
        applySize(measure(plain, systemFont(16)));
    }
}
