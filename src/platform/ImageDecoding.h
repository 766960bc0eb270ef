// Decoding images as large as a copy can hold.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>

class QByteArray;
class QImageReader;

namespace ImageDecoding {

// The longest side an image is decoded whole at by a plain QImageReader read: formats that cannot
// decode at a smaller size (PNG among them) decode the whole image before scaling it.
inline constexpr int kMaxDecodedSide = 8000;
// The most pixels readWithin() reads of an image (a 600-dpi scan of an A1 poster has 280 million).
inline constexpr qint64 kMaxPixels = 500'000'000;
// The most memory readWithin() lets a format that cannot shrink as it decodes take for the whole
// image first.
inline constexpr qint64 kMaxWholeDecodeBytes = qint64(512) << 20;

// While one exists, Qt's process-wide image memory limit (128 MB, a 5800 x 5800 image) is raised
// to what a 32-bit image of kMaxDecodedSide on both sides needs (or `bytes`, when more); the last
// one puts it back. Hold one around QImageReader::read(). Any thread.
class LargeImageAllowance {
public:
    explicit LargeImageAllowance(qint64 bytes = 0);
    ~LargeImageAllowance();
    LargeImageAllowance(const LargeImageAllowance &) = delete;
    LargeImageAllowance &operator=(const LargeImageAllowance &) = delete;
};

// What `read` makes of a reader over the bytes; a null image for no bytes. Any thread.
QImage fromBytes(const QByteArray &data, const std::function<QImage(QImageReader &)> &read);

// What decoding an image to fit a box gave.
struct Fitted {
    enum class Outcome { decoded, unreadable, tooLarge };
    QImage image; // within the box, in its own proportions, never enlarged; null unless decoded
    Outcome outcome = Outcome::unreadable;
    QSize size; // the image's own size, when its header gives it
};
// Decodes the image of the data to fit within the box, taking memory for the result alone where
// the format allows: PNG rows are read one at a time and shrunk as they come, JPEG decodes at a
// smaller scale. Other formats are decoded whole first when that takes at most
// kMaxWholeDecodeBytes. An image of more than kMaxPixels, or one too large to decode whole, is
// tooLarge. Turned as its orientation tag says. Any thread.
Fitted readWithin(const QByteArray &data, QSize box);

} // namespace ImageDecoding
