/*
 * Joins the pictures a page is drawn from into one 8-bit grey page picture, or returns null when
 * they do not look like pieces of one scan. ComposedPage first checks resolutions, overlaps and
 * coverage using only sizes and rectangles, then allocates the page, then draws each picture into
 * it. Nothing in Pictures changes before the last drawing succeeds, so a caller that gets null can
 * still read the pictures singly.
 */
#include "core/Pictures/PageComposition.h"

#include "core/Common/Errors.h"
#include "core/Scan/ScanBudget.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

struct TRect {
    double Left, Bottom, Right, Top;
    double Area() const { return (Right - Left) * (Top - Bottom); }
};

TRect RectOf(const TPlacedPicture &p)
{
    return {p.Left, p.Bottom, p.Left + p.Width, p.Bottom + p.Height};
}

double OverlapArea(const TRect &a, const TRect &b)
{
    // Both sides are tested before multiplying: rectangles apart in both directions give two
    // negative lengths, whose product would pass for an overlap.
    const double w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
    const double h = std::min(a.Top, b.Top) - std::max(a.Bottom, b.Bottom);
    return w > 0 && h > 0 ? w * h : 0;
}

bool Within(double a, double b, double ratio)
{
    // Symmetric, so the order of a and b does not matter: at ratio 1.25, 200 and 250 agree, 200
    // and 251 do not.
    return a <= b * ratio && b <= a * ratio;
}

} // namespace

TPix ComposedPage(std::vector<TPlacedPicture> &Pictures)
{
    if (Pictures.size() < 2)
        return {};
    // Pixels per unit of the page, across and up, of each picture.
    std::vector<TRect> rects;
    double finest = 0;
    for (const TPlacedPicture &p : Pictures) {
        // The negated comparison also turns away NaN sizes, and the divisions below need a size
        // above zero.
        if (!p.Pixels || !std::isfinite(p.Left) || !std::isfinite(p.Bottom) || !(p.Width > 1e-6) ||
            !(p.Height > 1e-6) || !std::isfinite(p.Width) || !std::isfinite(p.Height))
            return {};
        const double across = pixGetWidth(p.Pixels.get()) / p.Width,
                     up = pixGetHeight(p.Pixels.get()) / p.Height;
        if (!Within(across, up, kMaxResolutionRatio))
            return {};
        finest = std::max({finest, across, up});
        rects.push_back(RectOf(p));
    }
    // A second pass, because finest is known only once every picture has been measured.
    for (const TPlacedPicture &p : Pictures)
        if (!Within(pixGetWidth(p.Pixels.get()) / p.Width, finest, kMaxResolutionRatio))
            return {};
    TRect span = rects.front();
    double covered = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        span = {std::min(span.Left, rects[i].Left), std::min(span.Bottom, rects[i].Bottom),
                std::max(span.Right, rects[i].Right), std::max(span.Top, rects[i].Top)};
        covered += rects[i].Area();
        for (size_t j = 0; j < i; ++j)
            if (OverlapArea(rects[i], rects[j]) >
                kMaxOverlapShare * std::min(rects[i].Area(), rects[j].Area()))
                return {};
    }
    if (covered < kMinCoveredShare * span.Area())
        return {};

    // The page at the finest resolution, scaled down to the recognition bound.
    double scale = finest;
    // Pixels grow with the square of the scale, hence the root: 64 million against a bound of 16
    // million gives a factor of 0.5 a side.
    const double pixels = span.Area() * scale * scale;
    const bool scaled = pixels > double(kMaxRecognisedPixels);
    if (scaled)
        scale *= std::sqrt(double(kMaxRecognisedPixels) / pixels);
    // Scaled down, the page is rounded down to stay within the bound.
    const auto rounded = [scaled](double v) { return scaled ? std::floor(v) : std::round(v); };
    const double width = rounded((span.Right - span.Left) * scale),
                 height = rounded((span.Top - span.Bottom) * scale);
    // Rounding to nearest can lift an unscaled page just over the bound; that too returns null.
    if (!(width >= 1 && height >= 1 && width * height <= double(kMaxRecognisedPixels)))
        return {};
    TPix page(pixCreate(int(width), int(height), 8));
    if (!page)
        throw EDocumentError(QStringLiteral("The page's pictures do not fit in memory"));
    TScanBudgetScope::ChargeBytes(qint64(pixGetWpl(page.get())) * 4 * pixGetHeight(page.get()));
    pixSetAll(page.get()); // white between the pictures

    for (TPlacedPicture &p : Pictures) {
        TScanBudgetScope::Poll();
        TPix grey(pixConvertTo8(p.Pixels.get(), 0));
        if (!grey)
            throw EDocumentError(QStringLiteral("The picture's colours could not be converted"));
        // A very thin band could round to zero pixels; it keeps at least one.
        const int w = std::max(1, int(std::lround(p.Width * scale))),
                  h = std::max(1, int(std::lround(p.Height * scale)));
        if (w != int(pixGetWidth(grey.get())) || h != int(pixGetHeight(grey.get()))) {
            TPix scaled(pixScaleToSize(grey.get(), w, h));
            if (!scaled)
                throw EDocumentError(QStringLiteral("The picture could not be scaled to its page"));
            grey = std::move(scaled);
        }
        // Rows count downwards from span.Top: with Top 800 and scale 2, a picture whose upper edge
        // is at 700 starts at row 200.
        const int x = int(std::lround((p.Left - span.Left) * scale)),
                  y = int(std::lround((span.Top - (p.Bottom + p.Height)) * scale));
        pixRasterop(page.get(), x, y, w, h, PIX_SRC, grey.get(), 0, 0);
    }
    for (TPlacedPicture &p : Pictures)
        p.Pixels.reset();
    return page;
}

} // namespace qv
