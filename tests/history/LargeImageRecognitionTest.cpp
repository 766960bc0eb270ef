// Text recognition of images larger than it reads whole, from the history list's row menu: a
// poster-sized PNG is read shrunk as it decodes, and one truly too large is said to be so.

#include "core/Alert.h"
#include "core/TaviSettings.h"
#include "history/ItemSheets.h"
#include "platform/ImageDecoding.h"
#include "platform/Strings.h"
#include "ListWindowHarness.h"

#include <QAction>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>

#include <png.h>

namespace {
void copyImage(ShellHarness &shell, const QByteArray &data)
{
    PasteboardItem item;
    item.setData(PasteboardType::png, data);
    shell.pasteboard.simulateCopy({item});
    shell.manager->retreivePasteboardInfo();
    shell.settle();
}

template <typename Sheet>
Sheet *openSheet(ListWindow &list)
{
    Sheet *found = nullptr;
    waitUntil(
        [&] {
            found = list.window.findChild<Sheet *>();
            return found && found->isVisible();
        },
        20000);
    return found;
}

// An 8-bit gray PNG of the size whose rows `rowAt` gives, written a row at a time (a poster of
// this size would not fit in the test's memory as an image).
QByteArray grayPng(int width, int height, const std::function<QByteArray(int y)> &rowAt)
{
    QByteArray written;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &written,
        [](png_structp to, png_bytep data, png_size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(to))
                ->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        QByteArray row = rowAt(y);
        png_write_row(png, reinterpret_cast<png_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return written;
}

// The texts in a band of a white page of the size, in the page's middle.
QByteArray pageWithText(int width, int height, const QStringList &lines)
{
    QImage band(width, 150 * int(lines.size()) + 100, QImage::Format_Grayscale8);
    band.fill(Qt::white);
    {
        QPainter painter(&band);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(110);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(width / 10, 140 + 150 * i, lines.at(i));
    }
    const int top = height / 2;
    const QByteArray white(width, char(0xff));
    return grayPng(width, height, [&](int y) {
        if (y < top || y >= top + band.height())
            return white;
        return QByteArray(reinterpret_cast<const char *>(band.constScanLine(y - top)), width);
    });
}

QString recognise(ShellHarness &shell, ListWindow &list, const QByteArray &png, QStringList &told)
{
    copyImage(shell, png);
    list.settle();
    list.view->prepareRowMenu(0);
    setAlertResponder([&](const AlertRequest &request) {
        told.append(request.informativeText);
        return ModalResponse::alertFirstButtonReturn;
    });
    list.view->imageOCRMenuItem->trigger();
    auto *sheet = openSheet<ImageOCRResultVC>(list);
    const QPointer<ImageOCRResultVC> shown(sheet);
    waitUntil([&] { return !told.isEmpty() || (shown && shown->isVisible() && !shown->isWaiting()); }, 120000);
    setAlertResponder({});
    const QString text = shown && shown->isVisible() ? shown->resultTextView->toPlainText() : QString();
    if (shown)
        shown->close();
    return text;
}
} // namespace

TEST(TextRecognition, APosterLargerThanRecognitionReadsWholeIsReadShrunkAsItDecodes)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    const int limit = QImageReader::allocationLimit();
    QStringList told;
    // 10,000 x 10,000 pixels: 400 MB decoded whole, more than any limit raised for it.
    const QString text = recognise(
        shell, list,
        pageWithText(10000, 10000, {QStringLiteral("Summer Concert Poster"), QStringLiteral("Doors Open 19")}), told);
    EXPECT_EQ(told, QStringList());
    EXPECT_EQ(text, QStringLiteral("Summer Concert Poster\nDoors Open 19"));
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

TEST(TextRecognition, AnImageTooLargeToReadIsSaidToBeSoNotUnreadable)
{
    ShellHarness shell;
    TaviSettings::setSelectedOCRLanguage(QStringLiteral("en-US"));
    ListWindow list(shell, {});
    QStringList told;
    // 40,000 x 20,000 pixels, past what is read of any image.
    const QByteArray white(40000, char(0xff));
    recognise(shell, list, grayPng(40000, 20000, [&](int) { return white; }), told);
    EXPECT_EQ(told, QStringList{
                        L("Alert.OCR.Msg.TooLarge").arg(40000).arg(20000).arg(ImageDecoding::kMaxPixels / 1'000'000)});
}
