#pragma once
// One page picture made of the pictures a page is drawn from: scanners and document writers
// often cut a scanned page into horizontal bands (or tiles), and a line of text, or a number,
// cut by a band's edge is read by no band alone. The bands are put together by where the page
// places them and recognised as one page.

#include "core/Pictures/PictureDecoder.h"

#include <vector>

namespace qv {

// A picture and the rectangle of the page it is drawn on, in the page's units (y upwards: the
// picture's first row is at Bottom + Height).
struct TPlacedPicture {
    TPix Pixels;
    double Left = 0, Bottom = 0, Width = 0, Height = 0;
};

// Pictures of one page differing more than this in pixels per unit of the page (across, up,
// or between the two) are not put together: a logo beside a scan is read on its own.
inline constexpr double kMaxResolutionRatio = 1.25;
// Pictures covering more than this share of the smaller of two of them are not put together:
// a picture over another is not a band beside it.
inline constexpr double kMaxOverlapShare = 0.05;
// Pictures covering less than this share of the rectangle that spans them all are not put
// together: pictures far apart on a page are no bands of one scan.
inline constexpr double kMinCoveredShare = 0.5;

// The page picture (8 bits grey, white where no picture lies) of two or more pictures at the
// resolution of the finest of them, scaled down to kMaxRecognisedPixels when it would be
// larger; its bytes are charged to the scan budget. Null when the pictures cannot be put
// together (fewer than two, rectangles that are empty, overlap, lie far apart, or resolutions
// that differ beyond kMaxResolutionRatio): they are then read one by one. Pictures is left as
// it is when null is returned; otherwise its pixels are given up.
TPix ComposedPage(std::vector<TPlacedPicture> &Pictures);

} // namespace qv
