#pragma once
// How well a colour reads on another: the WCAG contrast of relative luminances, and the colour
// nearest a preferred one that reads at kMinimum. Any thread.

#include <QColor>
#include <QList>

namespace Contrast {

inline constexpr double kMinimum = 4.5;

// 1 (none) to 21 (black on white); a colour with alpha counts as painted over the other.
double ratio(const QColor &foreground, const QColor &background);
// `preferred` when it reads at kMinimum on every background, else the first colour on the way
// from it to `text` that does (`text` itself when none does).
QColor readable(const QColor &preferred, const QColor &text, const QList<QColor> &backgrounds);
// `preferred` when it reads on the background, else the first colour on the way from it to black
// or to white, whichever reads better there.
QColor readableOn(const QColor &preferred, const QColor &background);

} // namespace Contrast
