/*
 * Translates between X11 clipboard targets and pasteboard items. On reading, targetsToRead picks
 * at most one offered target per kind by fixed preference lists. itemsFromTargets then turns the
 * bytes read for those targets into items, converting text and UTF-16 HTML to UTF-8 and splitting
 * file lists into one item per file. On writing, mimeDataForItems builds the QMimeData Qt offers:
 * all strings joined into one text/plain entry and files in both URI list formats. A password hint
 * target marks every item concealed, both ways.
 */
#include "platform/x11/ClipboardFormats.h"

#include "platform/UniformType.h"

#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

namespace ClipboardFormats {
namespace {

// None stands for a target in no preference list; such targets are neither read nor turned into
// items.
enum class Kind { None, Text, Html, Rtf, Files, Image, Hint };

// Within a kind, the earlier target is preferred.
const QList<QByteArray> &preference(Kind kind)
{
    // Offered names are compared after normalized(), so these entries are in that form: no spaces,
    // MIME names in lowercase, atom names as spelled.
    static const QList<QByteArray> text = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"};
    static const QList<QByteArray> html = {"text/html"};
    static const QList<QByteArray> rtf = {"text/rtf", "application/rtf", "text/richtext"};
    static const QList<QByteArray> files = {"text/uri-list", "x-special/gnome-copied-files"};
    static const QList<QByteArray> image = {"image/png", "image/tiff", "image/jpeg",
                                            "image/gif", "image/bmp",  "image/webp"};
    static const QList<QByteArray> hint = {kPasswordHint};
    static const QList<QByteArray> none;
    switch (kind) {
    case Kind::Text: return text;
    case Kind::Html: return html;
    case Kind::Rtf: return rtf;
    case Kind::Files: return files;
    case Kind::Image: return image;
    case Kind::Hint: return hint;
    case Kind::None: break;
    }
    return none;
}

// kindOf answers the first kind in this order whose list holds the name, and targetsToRead chooses
// targets in this order.
constexpr Kind kKinds[] = {Kind::Text, Kind::Html, Kind::Rtf, Kind::Files, Kind::Image, Kind::Hint};

QByteArray normalized(const QByteArray &target)
{
    QByteArray result = target.trimmed();
    // " text/plain; charset=UTF-8 " is trimmed, loses its inner space and, holding a slash, is
    // lowercased to "text/plain;charset=utf-8", the first text entry.
    result.replace(' ', "");
    // Atom names are case-sensitive, MIME parameters are not; UTF8_STRING and STRING stay as they are.
    if (result.contains('/'))
        result = result.toLower();
    return result;
}

Kind kindOf(const QByteArray &target)
{
    const QByteArray name = normalized(target);
    for (Kind kind : kKinds) {
        if (preference(kind).contains(name))
            return kind;
    }
    return Kind::None;
}

// The offered target chosen for a kind: the most preferred one offered.
QByteArray chosenTarget(const QList<QByteArray> &offered, Kind kind)
{
    // The outer loop runs over the preference list, so preference beats offered order: offered
    // [STRING, UTF8_STRING] gives UTF8_STRING. The offered spelling is returned, as that is the
    // name to request.
    for (const QByteArray &wanted : preference(kind)) {
        for (const QByteArray &target : offered) {
            if (normalized(target) == wanted)
                return target;
        }
    }
    return {};
}

QByteArray withoutTrailingNuls(QByteArray bytes)
{
    // Every trailing NUL goes, not just one: "ab\0\0" becomes "ab".
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

QByteArray textAsUtf8(const QByteArray &target, const QByteArray &bytes)
{
    const QByteArray clean = withoutTrailingNuls(bytes);
    // STRING holds Latin-1, each byte one code point: byte E9 becomes the UTF-8 bytes C3 A9.
    if (normalized(target) == "STRING")
        return QString::fromLatin1(clean).toUtf8();
    // UTF-8 whatever the target says: invalid sequences and NULs become U+FFFD, so the copy is
    // kept as text rather than dropped or read as another encoding.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(clean);
    const bool hasNul = clean.contains('\0');
    // Trailing NULs are gone already, so hasNul means an inner one; clean UTF-8 is returned as the
    // bytes read, without re-encoding.
    if (!utf8.hasError() && !hasNul)
        return clean;
    // The decoder reads a NUL as U+0000 without an error, so NULs are replaced here.
    if (hasNul)
        text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return text.toUtf8();
}

QByteArray htmlAsUtf8(const QByteArray &bytes)
{
    // A byte order mark, FF FE or FE FF, selects UTF-16. Trailing NULs are stripped after decoding
    // because a UTF-16 terminator is two zero bytes, and a byte-level strip could cut the last
    // character.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(bytes.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString text = decoder.decode(bytes);
        while (text.endsWith(QChar(u'\0')))
            text.chop(1);
        return text.toUtf8();
    }
    // Without a mark, the bytes are kept as they are apart from trailing NULs.
    return withoutTrailingNuls(bytes);
}

QList<QByteArray> fileUrls(const QByteArray &target, const QByteArray &bytes)
{
    QList<QByteArray> result;
    const bool gnome = normalized(target) == "x-special/gnome-copied-files";
    const QList<QByteArray> lines = withoutTrailingNuls(bytes).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A later line reading copy is parsed as a URL and dropped, as it is not a local file.
        if (gnome && i == 0 && (line == "copy" || line == "cut"))
            continue;
        // Lines were trimmed, so the CRLF ends of text/uri-list leave no carriage return. Only
        // valid file URLs under strict parsing are kept; http URLs and bare paths are dropped.
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            result.append(url.toEncoded());
    }
    return result;
}

QString mimeFormatFor(const QString &type)
{
    // A type with no MIME type is offered under its own name.
    const QString mime = UniformType::preferredMimeType(type);
    return mime.isEmpty() ? type : mime;
}

} // namespace

// Offered [text/html, UTF8_STRING, STRING, hint] gives [hint, text/html, UTF8_STRING]. The second
// pass keeps chosen targets in offered order and drops repeats, with the hint put first.
QList<QByteArray> targetsToRead(const QList<QByteArray> &offered)
{
    QList<QByteArray> chosen;
    for (Kind kind : kKinds) {
        const QByteArray target = chosenTarget(offered, kind);
        if (!target.isEmpty())
            chosen.append(target);
    }
    QList<QByteArray> result;
    for (const QByteArray &target : offered) {
        if (chosen.contains(target) && !result.contains(target))
            result.insert(kindOf(target) == Kind::Hint ? 0 : result.size(), target);
    }
    return result;
}

bool marksConcealed(const QByteArray &target, const QByteArray &bytes)
{
    // Only the value secret, after trailing NULs and surrounding whitespace are removed, conceals;
    // any other hint value does not.
    return kindOf(target) == Kind::Hint && withoutTrailingNuls(bytes).trimmed() == "secret";
}

QList<PasteboardItem> concealedItems()
{
    PasteboardItem item;
    item.setData(PasteboardType::concealed, QByteArray("secret"));
    return {item};
}

QList<PasteboardItem> itemsFromTargets(const QList<QByteArray> &offered, const QHash<QByteArray, QByteArray> &read)
{
    PasteboardItem first;
    QList<QByteArray> files;
    bool concealed = false;
    QHash<Kind, QByteArray> chosen;
    for (Kind kind : kKinds)
        chosen.insert(kind, chosenTarget(offered, kind));

    for (const QByteArray &target : offered) {
        const Kind kind = kindOf(target);
        // Only each kind's chosen target, and only if it was read, contributes; an unread kind
        // leaves its representation out.
        if (kind == Kind::None || chosen.value(kind) != target || !read.contains(target))
            continue;
        const QByteArray &bytes = read[target];
        switch (kind) {
        case Kind::Text: first.setData(PasteboardType::string, textAsUtf8(target, bytes)); break;
        case Kind::Html: first.setData(PasteboardType::html, htmlAsUtf8(bytes)); break;
        case Kind::Rtf: first.setData(PasteboardType::rtf, withoutTrailingNuls(bytes)); break;
        case Kind::Image:
            // Image bytes are kept untouched, under the uniform type of their normalized MIME
            // name.
            first.setData(UniformType::identifierForMimeType(QString::fromLatin1(normalized(target))), bytes);
            break;
        case Kind::Files: files = fileUrls(target, bytes); break;
        case Kind::Hint: concealed = marksConcealed(target, bytes); break;
        case Kind::None: break;
        }
    }

    QList<PasteboardItem> items;
    if (!files.isEmpty()) {
        // One item per file, the file URL first; the other representations stay with the first file.
        PasteboardItem head;
        head.setData(PasteboardType::fileURL, files.first());
        for (const auto &[type, data] : first.entries())
            head.setData(type, data);
        items.append(head);
        for (int i = 1; i < files.size(); ++i) {
            PasteboardItem item;
            item.setData(PasteboardType::fileURL, files[i]);
            items.append(item);
        }
    } else if (!first.isEmpty()) {
        // With no files and nothing read, the result is empty.
        items.append(first);
    }
    // Every item is marked, including the extra per-file items.
    if (concealed) {
        for (PasteboardItem &item : items)
            item.setData(PasteboardType::concealed, QByteArray("secret"));
    }
    return items;
}

namespace {

// Text that reads back unchanged as its UTF-8 bytes is handed to Qt as those bytes: decoding a
// large copy into a QString, which Qt encodes again for every request, held the GUI thread for
// a second under load.
bool isPlainUtf8(const QByteArray &bytes)
{
    // A leading UTF-8 byte order mark, an inner NUL or invalid UTF-8 sends the text down the
    // decoding path.
    return !bytes.startsWith("\xef\xbb\xbf") && !bytes.contains('\0') && bytes.isValidUtf8();
}

QByteArray textOfItems(const QList<PasteboardItem> &items)
{
    QList<QByteArray> texts;
    bool plain = true;
    for (const PasteboardItem &item : items) {
        for (const auto &[type, data] : item.entries()) {
            if (type == PasteboardType::string) {
                texts.append(data);
                plain = plain && isPlainUtf8(data);
            }
        }
    }
    // With every string plain, raw bytes are joined: ["a", "b"] gives "a\nb". Otherwise every
    // string goes through item.string(), one it cannot give becoming empty.
    if (texts.isEmpty() || plain)
        return texts.join('\n');
    QStringList decoded;
    for (const PasteboardItem &item : items) {
        for (const auto &entry : item.entries()) {
            if (entry.first == PasteboardType::string)
                decoded.append(item.string(entry.first).value_or(QString()));
        }
    }
    return decoded.join(QLatin1Char('\n')).toUtf8();
}

} // namespace

std::unique_ptr<QMimeData> mimeDataForItems(const QList<PasteboardItem> &items)
{
    auto mime = std::make_unique<QMimeData>();
    bool hasText = false;
    QList<QByteArray> files;
    for (const PasteboardItem &item : items) {
        for (const auto &[type, data] : item.entries()) {
            if (type == PasteboardType::string) {
                // Strings are only noted here; all of them are written after the loop as one
                // text/plain entry.
                hasText = true;
            } else if (type == PasteboardType::fileURL) {
                files.append(withoutTrailingNuls(data));
            } else if (type == PasteboardType::concealed) {
                if (!mime->hasFormat(QLatin1String(kPasswordHint)))
                    mime->setData(QLatin1String(kPasswordHint), QByteArray("secret"));
            } else {
                const QString format = mimeFormatFor(type);
                // For each format the first data met is kept, and later items of the same type are
                // ignored.
                if (!mime->hasFormat(format))
                    mime->setData(format, data);
            }
        }
    }
    if (hasText)
        mime->setData(QStringLiteral("text/plain"), textOfItems(items));
    if (!files.isEmpty()) {
        mime->setData(QStringLiteral("text/uri-list"), files.join("\r\n") + "\r\n");
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + files.join('\n'));
    }
    return mime;
}

} // namespace ClipboardFormats
