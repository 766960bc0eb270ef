/*
 * Makes the history windows' small pictures. namedImage maps a short name to an icon-theme icon,
 * with a style icon behind it, and keeps each rendered pixmap per name and size for the life of
 * the process. symbolIcon tints a symbolic shape in one colour and adds a paler copy for the
 * disabled state.
 */
#include "history/NamedImages.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QStyle>

QPixmap namedImage(const QString &name, int size)
{
    // Never trimmed. The key is name@size, so "email" at 32 is "email@32".
    static QHash<QString, QPixmap> images;
    const QString key = name + QLatin1Char('@') + QString::number(size);
    if (const auto found = images.constFind(key); found != images.constEnd())
        return *found;
    QIcon icon;
    QStyle *style = QApplication::style();
    // A name not listed here leaves the icon null, and its null pixmap is cached like any other.
    if (name == QLatin1String("website_default"))
        icon = QIcon::fromTheme(QStringLiteral("text-html"), style->standardIcon(QStyle::SP_DriveNetIcon));
    else if (name == QLatin1String("df_image"))
        icon = QIcon::fromTheme(QStringLiteral("image-x-generic"), style->standardIcon(QStyle::SP_FileIcon));
    else if (name == QLatin1String("noteIcon"))
        icon = QIcon::fromTheme(QStringLiteral("accessories-text-editor"),
                                style->standardIcon(QStyle::SP_FileDialogDetailedView));
    else if (name == QLatin1String("email"))
        icon = QIcon::fromTheme(QStringLiteral("mail-message"), style->standardIcon(QStyle::SP_MessageBoxInformation));
    else if (name == QLatin1String("ic_appicon_missing"))
        icon =
            QIcon::fromTheme(QStringLiteral("application-x-executable"), style->standardIcon(QStyle::SP_DesktopIcon));
    const QPixmap pixmap = icon.pixmap(size, size);
    images.insert(key, pixmap);
    return pixmap;
}

namespace {
QPixmap painted(const QIcon &shape, const QColor &color, int size, qreal ratio)
{
    QPixmap pixmap = shape.pixmap(QSize(size, size), ratio);
    if (pixmap.isNull())
        return pixmap;
    // The symbol's shape in the colour asked for, whatever colour the theme drew it in.
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha of the drawn pixels and replaces only their colour, so transparent
    // parts stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}
} // namespace

QIcon symbolIcon(const QString &name, const QColor &color, int size)
{
    // Any name not matched, "close" among them, takes the window-close symbol.
    const QString themeName = name == QLatin1String("trash")       ? QStringLiteral("user-trash-symbolic")
                              : name == QLatin1String("lock")      ? QStringLiteral("changes-prevent-symbolic")
                              : name == QLatin1String("lock-open") ? QStringLiteral("changes-allow-symbolic")
                                                                   : QStringLiteral("window-close-symbolic");
    // Without a theme icon, the program's own SVG named after the symbol is used.
    const QIcon shape = QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/assets/images/%1.svg").arg(name)));
    // With no application object, pixmaps are made at ratio 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QColor faded = color;
    // At 35 % of the given opacity: an opaque colour gives alpha 0.35.
    faded.setAlphaF(color.alphaF() * 0.35);
    QIcon icon;
    icon.addPixmap(painted(shape, color, size, ratio), QIcon::Normal);
    icon.addPixmap(painted(shape, faded, size, ratio), QIcon::Disabled);
    return icon;
}
