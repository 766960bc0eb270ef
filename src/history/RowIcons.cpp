/*
 * Turns a row's description into a pixmap, cached under keyOf() so that rows with the same source
 * share one entry. icon() answers from the cache and builds named and file-type icons at once.
 * Other kinds go to start(), which does the slow work on the global queue and comes back on the
 * main queue to land(). land() caches the pixmap and emits iconReady() with its key, and m_loading
 * holds the keys in flight so a source is never loaded twice at once. Images listed without data
 * go through readStoredImage(), which reads the stored item and then reuses start().
 */
#include "history/RowIcons.h"

#include "core/FileIcon.h"
#include "core/Thumbnail.h"
#include "history/ImageLoader.h"
#include "history/NamedImages.h"
#include "platform/DesktopEntries.h"
#include "platform/DispatchQueue.h"
#include "platform/ImageDecoding.h"
#include "platform/LockedFiles.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPointer>

namespace {

constexpr int kApplicationIconSize = 64;

// The image within the thumbnail box, decoded at that size where the format allows; null when it
// does not decode or claims a size beyond any real image.
QImage readScaled(QImageReader &reader)
{
    // The image is turned upright, as its metadata says, as it is decoded.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the reader cannot tell the size beforehand, the whole image is decoded and shrunk
    // afterwards.
    if (!size.isValid() || size.isEmpty())
        return reader.read().scaled(RowIcons::kThumbnailSize, RowIcons::kThumbnailSize, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
    // With a known size, the scaled size comes from thumbnailSize() with the box's sides, so the
    // decoder produces the small image directly.
    reader.setScaledSize(thumbnailSize(QSizeF(size), RowIcons::kThumbnailSize, RowIcons::kThumbnailSize));
    // The allowance object lives until the function returns, so it covers this read but not the
    // unsized read above.
    const ImageDecoding::LargeImageAllowance allowance;
    return reader.read();
}

QImage imageFromData(const QByteArray &data)
{
    // A poster-sized PNG is read shrunk as it decodes, not whole first.
    return ImageDecoding::readWithin(data, QSize(RowIcons::kThumbnailSize, RowIcons::kThumbnailSize)).image;
}

QImage imageFromFile(const QString &path)
{
    if (LockedFiles::isHeld(path))
        return {}; // the store's own file: opening it would drop its locks
    QImageReader reader(path);
    return readScaled(reader);
}

// The icon name or file of the application's desktop entry; empty without one.
QString desktopIcon(const QString &applicationId)
{
    DesktopEntries &entries = DesktopEntries::shared();
    // An entry is looked up by id and, failing that, by window class.
    auto entry = entries.byId(applicationId);
    if (!entry)
        entry = entries.byWindowClass(applicationId);
    return entry ? entry->icon : QString();
}

QPixmap pixmapOf(const QIcon &icon, int size) { return icon.isNull() ? QPixmap() : icon.pixmap(size, size); }

QPixmap fileTypeIcon(const QString &path)
{
    const auto icon = fileIcon(path);
    return icon ? pixmapOf(*icon, kApplicationIconSize)
                : namedImage(QStringLiteral("ic_appicon_missing"), kApplicationIconSize);
}

} // namespace

RowIcons &RowIcons::shared()
{
    // Allocated once and never deleted, so the queued callbacks that check it through QPointer
    // always find it still alive.
    static RowIcons *icons = new RowIcons;
    return *icons;
}

QString RowIcons::keyOf(const PasteItemRow &row)
{
    switch (row.icon) {
    case PasteItemRow::IconSource::none: return {};
    case PasteItemRow::IconSource::named: return QStringLiteral("named:") + row.iconKey;
    case PasteItemRow::IconSource::application: return QStringLiteral("app:") + row.iconKey;
    case PasteItemRow::IconSource::favicon: return QStringLiteral("site:") + row.iconKey;
    case PasteItemRow::IconSource::fileThumbnail: return QStringLiteral("thumb:") + row.iconKey;
    // Copied images have no key of their own, so the item's uuid keys them: two items with the
    // same bytes are decoded separately.
    case PasteItemRow::IconSource::imageData: return QStringLiteral("data:") + row.uuid.toString();
    case PasteItemRow::IconSource::fileIcon: return QStringLiteral("file:") + row.iconKey;
    }
    return {};
}

QPixmap RowIcons::icon(const PasteItemRow &row)
{
    const QString key = keyOf(row);
    if (key.isEmpty())
        return {};
    if (const QPixmap *cached = m_icons.object(key))
        return *cached;
    // Named and file-type icons come from local lookups and land at once; every other kind loads
    // asynchronously.
    switch (row.icon) {
    case PasteItemRow::IconSource::named: {
        const QPixmap pixmap = namedImage(row.iconKey, kApplicationIconSize);
        land(key, pixmap);
        return pixmap;
    }
    case PasteItemRow::IconSource::fileIcon: {
        // The type comes from the name; the file itself is not read.
        const QPixmap pixmap = fileTypeIcon(row.iconKey);
        land(key, pixmap);
        return pixmap;
    }
    default: break;
    }
    // Never an image of nothing: its data comes with the stored item.
    if (row.needsStoredImage)
        return {};
    // A source already loading is not started twice; rows that ask for it meanwhile get the
    // placeholder and wait for iconReady().
    if (!m_loading.contains(key)) {
        m_loading.insert(key);
        start(row, key);
    }
    // Site icons show the default website image until their own arrives; other kinds show nothing
    // meanwhile.
    return row.icon == PasteItemRow::IconSource::favicon
               ? namedImage(QStringLiteral("website_default"), kApplicationIconSize)
               : QPixmap();
}

QPixmap RowIcons::cached(const PasteItemRow &row) const
{
    const QPixmap *found = m_icons.object(keyOf(row));
    return found ? *found : QPixmap();
}

void RowIcons::start(const PasteItemRow &row, const QString &key)
{
    // Every callback holds a guarded pointer and does nothing once the object is gone.
    const QPointer<RowIcons> self(this);
    switch (row.icon) {
    case PasteItemRow::IconSource::application: {
        const QString id = row.iconKey;
        // The desktop entry is looked up off the GUI thread, and the pixmap is made on the main
        // queue, where QIcon and QPixmap belong.
        GlobalQueue::async([self, key, id] {
            const QString icon = desktopIcon(id);
            MainQueue::async([self, key, id, icon] {
                if (!self)
                    return;
                QPixmap pixmap;
                if (!icon.isEmpty())
                    pixmap = pixmapOf(QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon),
                                      kApplicationIconSize);
                // A missing entry and an icon that does not resolve both fall back to the
                // missing-app image, which is cached like any other result, so the lookup is not
                // repeated.
                if (pixmap.isNull()) {
                    LOG_INFO("RowIcons.application",
                             QStringLiteral("No desktop entry icon for application %1; shown as missing").arg(id));
                    pixmap = namedImage(QStringLiteral("ic_appicon_missing"), kApplicationIconSize);
                }
                self->land(key, pixmap);
            });
        });
        return;
    }
    case PasteItemRow::IconSource::favicon: {
        const QUrl url(row.iconKey);
        ImageLoader::shared().load(url, this, [self, key](const QPixmap &favicon) {
            if (self)
                self->land(key, favicon.scaled(kApplicationIconSize, kApplicationIconSize, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
        });
        return;
    }
    case PasteItemRow::IconSource::fileThumbnail:
    case PasteItemRow::IconSource::imageData: {
        const bool fromFile = row.icon == PasteItemRow::IconSource::fileThumbnail;
        // A local file URL becomes a path; anything else is passed on as it stands.
        const QString path = QUrl(row.iconKey).isLocalFile() ? QUrl(row.iconKey).toLocalFile() : row.iconKey;
        const QByteArray data = row.iconData;
        GlobalQueue::async([self, key, fromFile, path, data] {
            const QImage image = fromFile ? imageFromFile(path) : imageFromData(data);
            // Only the byte count travels back, for the log line, not the data itself.
            const qsizetype bytes = data.size();
            MainQueue::async([self, key, fromFile, path, image, bytes] {
                if (!self)
                    return;
                // Every outcome, failures included, lands a pixmap, which clears the key from
                // m_loading and stops the row from starting the load again.
                if (!image.isNull()) {
                    self->land(key, QPixmap::fromImage(image));
                } else if (fromFile) {
                    LOG_INFO("RowIcons.thumbnail",
                             QStringLiteral("No thumbnail for an image file; its type icon is shown"));
                    self->land(key, fileTypeIcon(path));
                } else {
                    LOG_INFO("RowIcons.image",
                             QStringLiteral("A copied image of %1 bytes does not decode; a generic image is shown")
                                 .arg(bytes));
                    self->land(key, namedImage(QStringLiteral("df_image"), kApplicationIconSize));
                }
            });
        });
        return;
    }
    default: return;
    }
}

void RowIcons::readStoredImage(const PasteItemRow &row, const PBItem &listed, const StoredItemReader &reader)
{
    const QString key = keyOf(row);
    // Returns without doing anything for a row that has its data, when there is no reader, or when
    // the key is already cached or already loading.
    if (!row.needsStoredImage || !reader || key.isEmpty() || m_icons.contains(key) || m_loading.contains(key))
        return;
    m_loading.insert(key);
    const QPointer<RowIcons> self(this);
    // The stored item is described again; only a copied image goes on to be decoded, and anything
    // else gets the generic image at once.
    reader(listed, [self, key, uuid = row.uuid](const PBItem &stored) {
        if (!self)
            return;
        PasteItemRow image;
        image.uuid = uuid;
        image.describeImage(stored);
        if (image.icon != PasteItemRow::IconSource::imageData) {
            self->land(key, namedImage(QStringLiteral("df_image"), kApplicationIconSize));
            return;
        }
        // A generic image when the store has no data either.
        image.needsStoredImage = false;
        self->start(image, key);
    });
}

void RowIcons::land(const QString &key, const QPixmap &pixmap)
{
    m_loading.remove(key);
    // The cost is the pixmap's size in KiB, at least 1. A 100 by 100 thumbnail costs 40000 / 1024
    // = 39, so the 16 MiB budget holds about 420 of them.
    const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024);
    m_icons.insert(key, new QPixmap(pixmap), cost);
    Q_EMIT iconReady(key);
}
