/*
 * Decodes images for the preview so that neither side exceeds kLimit, and shows them in a label
 * fixed to that fitted size. File reads ask the reader to scale while decoding whenever the size
 * is known beforehand. If the decoded result is still too large, it is scaled down again
 * afterwards. Byte data goes through ImageDecoding::readWithin with a kLimit square bound.
 * configure records the fitted size in the constraint fields and pins the label to it.
 */
#include "history/ImagePreviewViewController.h"

#include "platform/ImageDecoding.h"

#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QImage readFitted(QImageReader &reader)
{
    // Orientation stored in the file is applied while reading.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An unknown or empty size skips the scaled read, and the check after decoding still bounds
    // the image.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(ImagePreviewViewController::fittedSize(size));
    QImage image;
    {
        // The allowance exists only for the duration of reader.read() and ends with this block.
        const ImageDecoding::LargeImageAllowance allowance;
        image = reader.read();
    }
    // A reader that ignored the scaled size, or a size that was not known beforehand, can still
    // yield an oversized image, so it is scaled to fittedSize here.
    if (!image.isNull()
        && (image.width() > ImagePreviewViewController::kLimit || image.height() > ImagePreviewViewController::kLimit))
        image = image.scaled(ImagePreviewViewController::fittedSize(image.size()), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace

ImagePreviewViewController::ImagePreviewViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImagePreviewViewController"));
    previewImgView = new QLabel(this);
    previewImgView->setObjectName(QStringLiteral("previewImgView"));
    previewImgView->setAlignment(Qt::AlignCenter);
    previewImgView->setScaledContents(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(previewImgView);
}

QSize ImagePreviewViewController::fittedSize(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    // Zero or negative sides give 0×0, so configure with a null image pins the label at 0×0.
    if (w <= 0 || h <= 0)
        return {0, 0};
    // Either side above the limit scales both down; a side of exactly 480 with the other
    // above it is fitted too.
    if (w <= kLimit && h <= kLimit)
        return size;
    // The longer side becomes kLimit and the other keeps the ratio, computed in 64 bits. With
    // kLimit 480, 1200×800 gives 480×(800·480/1200) = 480×320. The max(1, …) keeps 10000×1 at
    // 480×1 rather than 480×0.
    if (w >= h)
        return {kLimit, std::max(1, int(qint64(h) * kLimit / w))};
    return {std::max(1, int(qint64(w) * kLimit / h)), kLimit};
}

QImage ImagePreviewViewController::decodeForPreview(const QByteArray &data)
{
    // A poster-sized PNG is read shrunk as it decodes, not whole first.
    return ImageDecoding::readWithin(data, QSize(kLimit, kLimit)).image;
}

QImage ImagePreviewViewController::decodeFileForPreview(const QString &path)
{
    QImageReader reader(path);
    return readFitted(reader);
}

void ImagePreviewViewController::configure(const QImage &image)
{
    // The label scales its contents to the fixed size, so the pixmap is shown at the fitted size
    // whatever its own size is.
    const QSize fitted = fittedSize(image.size());
    widthConstraints = fitted.width();
    heightConstraints = fitted.height();
    previewImgView->setPixmap(QPixmap::fromImage(image));
    previewImgView->setFixedSize(fitted);
}
