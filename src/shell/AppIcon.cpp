#include "shell/AppIcon.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>

namespace AppIcon {

QIcon icon()
{
    static const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    QIcon icon;
    for (int size : kSizes) {
        // Read as the PNG it is: QIcon::addFile(), like a reader left to find the format, has
        // every image format plugin loaded to ask whether it reads the file.
        QImageReader reader(QStringLiteral(":/icons/%1/tavipaste.png").arg(size));
        reader.setAutoDetectImageFormat(false);
        reader.setFormat("png");
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void install() { QApplication::setWindowIcon(icon()); }

} // namespace AppIcon
