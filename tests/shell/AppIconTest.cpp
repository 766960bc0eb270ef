/*
 * Checks that AppIcon::icon provides eight sizes and a 48-pixel pixmap without mapping any new
 * library from an imageformats directory, by comparing this process's memory map before and after.
 */
#include "shell/AppIcon.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// The image format plugins this process has mapped.
QSet<QByteArray> imageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            plugins.insert(line.mid(line.lastIndexOf('/') + 1));
    }
    return plugins;
}
} // namespace

TEST(AppIconTest, TheIconIsReadInEverySizeWithoutLoadingAnImageFormatPlugin)
{
    const QSet<QByteArray> before = imageFormatPlugins();
    const QIcon icon = AppIcon::icon();
    EXPECT_EQ(icon.availableSizes().size(), 8);
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
    EXPECT_EQ(imageFormatPlugins(), before);
}
