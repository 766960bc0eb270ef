#include "platform/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <vector>

namespace ImageDecoding {

namespace {
std::mutex s_mutex;
int s_holders = 0;
int s_saved = 0;  // the limit before the first holder, in MB
int s_raised = 0; // the limit the holders set, in MB

int megabytes(qint64 bytes) { return int((bytes + (1 << 20) - 1) >> 20); }

// A PNG read from memory through libpng, its rows one at a time.
struct PngSource {
    const QByteArray &data;
    qsizetype offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngSource(const QByteArray &bytes) : data(bytes)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngSource::fail, &PngSource::warn);
        if (png)
            info = png_create_info_struct(png);
        if (png && info)
            png_set_read_fn(png, this, &PngSource::read);
    }
    ~PngSource() { png_destroy_read_struct(&png, &info, nullptr); }
    PngSource(const PngSource &) = delete;
    PngSource &operator=(const PngSource &) = delete;

    static void read(png_structp png, png_bytep out, png_size_t length)
    {
        auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
        if (length > size_t(source->data.size() - source->offset))
            png_error(png, "truncated");
        std::memcpy(out, source->data.constData() + source->offset, length);
        source->offset += qsizetype(length);
    }
    // Errors end the read (through png_longjmp) without a word on standard error.
    static void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void warn(png_structp, png_const_charp) {}
};

// Reads the header and asks for 8-bit RGBA rows. False on an error, or for an interlaced image
// (whose rows come in several passes). Nothing here has a destructor: libpng's errors jump out.
bool startRows(PngSource &source, png_uint_32 *width, png_uint_32 *height, bool *interlaced)
{
    if (setjmp(png_jmpbuf(source.png)))
        return false;
    png_read_info(source.png, source.info);
    *width = png_get_image_width(source.png, source.info);
    *height = png_get_image_height(source.png, source.info);
    *interlaced = png_get_interlace_type(source.png, source.info) != PNG_INTERLACE_NONE;
    if (*interlaced)
        return false;
    png_set_expand(source.png);
    png_set_strip_16(source.png);
    png_set_gray_to_rgb(source.png);
    png_set_add_alpha(source.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(source.png, source.info);
    return png_get_rowbytes(source.png, source.info) == size_t(*width) * 4;
}

// The premultiplied sums of the source pixels that fall on one row of the result.
struct RowSums {
    std::vector<quint64> channels; // a, r, g, b per pixel of the result
    std::vector<quint32> counts;
};

void writeRow(QImage &result, int y, RowSums &sums)
{
    auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) {
        const quint64 count = std::max<quint32>(sums.counts[size_t(x)], 1);
        const quint64 *pixel = &sums.channels[size_t(x) * 4];
        out[x] = qRgba(int(pixel[1] / count), int(pixel[2] / count), int(pixel[3] / count), int(pixel[0] / count));
    }
    std::fill(sums.channels.begin(), sums.channels.end(), 0);
    std::fill(sums.counts.begin(), sums.counts.end(), 0);
}

// Reads every row and adds it into the result's row it falls on (a box filter). False on an
// error. Nothing here has a destructor: libpng's errors jump out.
bool shrinkRows(PngSource &source, png_uint_32 width, png_uint_32 height, png_bytep row, const int *columns,
                RowSums &sums, QImage &result)
{
    if (setjmp(png_jmpbuf(source.png)))
        return false;
    const int resultHeight = result.height();
    int resultRow = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(source.png, row, nullptr);
        const int target = int(quint64(y) * quint64(resultHeight) / height);
        if (target != resultRow) {
            writeRow(result, resultRow, sums);
            resultRow = target;
        }
        for (png_uint_32 x = 0; x < width; ++x) {
            const png_bytep pixel = row + size_t(x) * 4;
            const quint64 alpha = pixel[3];
            quint64 *sum = &sums.channels[size_t(columns[x]) * 4];
            sum[0] += alpha;
            sum[1] += pixel[0] * alpha / 255;
            sum[2] += pixel[1] * alpha / 255;
            sum[3] += pixel[2] * alpha / 255;
            ++sums.counts[size_t(columns[x])];
        }
    }
    writeRow(result, resultRow, sums);
    return true;
}

// The PNG of the data shrunk to `size` as its rows come; null when it does not decode that way,
// which `interlaced` tells apart from a damaged file.
QImage shrinkPng(const QByteArray &data, QSize size, bool *interlaced)
{
    PngSource source(data);
    png_uint_32 width = 0, height = 0;
    if (!source.info || !startRows(source, &width, &height, interlaced) || width == 0 || height == 0)
        return {};
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    std::vector<png_byte> row(size_t(width) * 4);
    std::vector<int> columns(width);
    for (png_uint_32 x = 0; x < width; ++x)
        columns[x] = int(quint64(x) * quint64(size.width()) / width);
    RowSums sums{std::vector<quint64>(size_t(size.width()) * 4), std::vector<quint32>(size_t(size.width()))};
    if (!shrinkRows(source, width, height, row.data(), columns.data(), sums, result))
        return {};
    return result;
}
} // namespace

LargeImageAllowance::LargeImageAllowance(qint64 bytes)
{
    const int needed = std::max(megabytes(qint64(kMaxDecodedSide) * kMaxDecodedSide * 4), megabytes(bytes));
    std::lock_guard lock(s_mutex);
    if (s_holders++ == 0) {
        s_saved = QImageReader::allocationLimit();
        s_raised = s_saved;
    }
    // In MB; no limit stays no limit.
    if (s_raised > 0 && s_raised < needed) {
        s_raised = needed;
        QImageReader::setAllocationLimit(needed);
    }
}

LargeImageAllowance::~LargeImageAllowance()
{
    std::lock_guard lock(s_mutex);
    if (--s_holders == 0)
        QImageReader::setAllocationLimit(s_saved);
}

QImage fromBytes(const QByteArray &data, const std::function<QImage(QImageReader &)> &read)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader);
}

Fitted readWithin(const QByteArray &data, QSize box)
{
    Fitted fitted;
    if (data.isEmpty() || box.isEmpty())
        return fitted;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const QByteArray format = reader.format();
    if (size.isValid() && !size.isEmpty()) {
        fitted.size = size;
        if (qint64(size.width()) * size.height() > kMaxPixels) {
            fitted.outcome = Fitted::Outcome::tooLarge;
            return fitted;
        }
    }
    const bool fits = !size.isValid() || (size.width() <= box.width() && size.height() <= box.height());
    const QSize target = fits ? size : size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (!fits && format == "png") {
        bool interlaced = false;
        fitted.image = shrinkPng(data, target, &interlaced);
        if (!fitted.image.isNull() || !interlaced) {
            fitted.outcome = fitted.image.isNull() ? Fitted::Outcome::unreadable : Fitted::Outcome::decoded;
            return fitted;
        }
    }
    // What the reader holds at once: the result where it decodes at a smaller scale, else the
    // whole image.
    qint64 bytes = qint64(target.width()) * target.height() * 4;
    if (!fits && format != "jpeg") {
        bytes = qint64(size.width()) * size.height() * 4;
        if (bytes > kMaxWholeDecodeBytes) {
            fitted.outcome = Fitted::Outcome::tooLarge;
            return fitted;
        }
    }
    if (!fits)
        reader.setScaledSize(target);
    {
        const LargeImageAllowance allowance(bytes);
        fitted.image = reader.read();
    }
    if (!fitted.image.isNull() && (fitted.image.width() > box.width() || fitted.image.height() > box.height()))
        fitted.image = fitted.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.outcome = fitted.image.isNull() ? Fitted::Outcome::unreadable : Fitted::Outcome::decoded;
    return fitted;
}

} // namespace ImageDecoding
