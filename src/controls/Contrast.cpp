/*
 * WCAG contrast arithmetic. channel linearises an sRGB component, luminance weights the three
 * channels, over composites a translucent foreground onto the background, and ratio compares the
 * two luminances. readable walks a straight line from the preferred colour toward the text colour
 * until every background gives enough contrast.
 */
#include "controls/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

// sRGB to linear, for example 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
double channel(double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor over(const QColor &foreground, const QColor &background)
{
    // Only the foreground's alpha is used: the background counts as opaque and the result is
    // opaque.
    const double alpha = foreground.alphaF();
    const QColor fg = foreground.toRgb();
    const QColor bg = background.toRgb();
    return QColor::fromRgbF(float(fg.redF() * alpha + bg.redF() * (1 - alpha)),
                            float(fg.greenF() * alpha + bg.greenF() * (1 - alpha)),
                            float(fg.blueF() * alpha + bg.blueF() * (1 - alpha)));
}

// Straight interpolation of the sRGB components, alpha included: a share of 0 gives from, and 1
// gives to.
QColor mix(const QColor &from, const QColor &to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * share), float(a.greenF() + (b.greenF() - a.greenF()) * share),
        float(a.blueF() + (b.blueF() - a.blueF()) * share), float(a.alphaF() + (b.alphaF() - a.alphaF()) * share));
}

} // namespace

double ratio(const QColor &foreground, const QColor &background)
{
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    // Order of arguments does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and
    // equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable(const QColor &preferred, const QColor &text, const QList<QColor> &backgrounds)
{
    // A little above the minimum, so rounding to 8-bit channels never takes it below.
    const auto reads = [&](const QColor &candidate) {
        return std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                           [&](const QColor &background) { return ratio(candidate, background) >= kMinimum + 0.1; });
    };
    // Steps 0 to 39 give shares 0 to 0.975. Step 0 is preferred itself, and text (share 1) is
    // never tested, only returned as is when no step reads, even if it does not read either.
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        const QColor candidate = mix(preferred, text, double(step) / kSteps);
        if (reads(candidate))
            return candidate.toRgb();
    }
    return text;
}

QColor readableOn(const QColor &preferred, const QColor &background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Takes black or white, whichever contrasts more with the background, with ties going to
    // black, and checks against that one background.
    return readable(preferred, ratio(black, background) >= ratio(white, background) ? black : white, {background});
}

} // namespace Contrast
