// Draws the pictures the program's windows are made of and writes them as PNG files.
//
//   quorvane-picturegen DIR            every picture as DIR/<Name>.png
//   quorvane-picturegen --icons DIR    the desktop icon: DIR/quorvane.png (256 x 256) and
//                                      DIR/hicolor/<N>x<N>/apps/quorvane.png (48, 128)
//   quorvane-picturegen --check DIR    compares the files in DIR with what would be drawn
//                                      (with --icons: the icon files); exit status 1 on a
//                                      difference, a missing file or a stray picture
//   quorvane-picturegen --preview FILE the pictures put together the way the windows use them,
//                                      with sample captions, to look at
//
// Only QtGui is used and nothing is shown, so it runs without a display. The word on the main
// window's strip is drawn from strokes of its own rather than from a font, so the pictures do
// not depend on the fonts installed where they are drawn, and the files carry no time stamp:
// drawing them again gives the same files.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// --- The look --------------------------------------------------------------------------------

const QColor kStripTop(0x26, 0x36, 0x4B); // dark navy title strips, a little lighter at the top
const QColor kStripBottom(0x1B, 0x27, 0x36);
const QColor kTeal(0x1F, 0x8A, 0x70); // the one accent: buttons, progress, logo
const QColor kGrey(0x69, 0x75, 0x83); // secondary buttons
const QColor kRed(0xC0, 0x39, 0x2B);  // the Shred button
const QColor kWindowBack(0xEC, 0xEF, 0xF3);
const QColor kPageBorder(0xD2, 0xD9, 0xE1);
const QColor kDialogBorder(0xB4, 0xBE, 0xCA);
const QColor kTrack(0xE1, 0xE6, 0xEC);
const QColor kCardFill(0xF6, 0xF8, 0xFA);
const QColor kCardBorder(0xDA, 0xE0, 0xE7);
const QColor kStripGlyph(0xD8, 0xE0, 0xE9); // glyphs of the buttons on the dark strips

constexpr int kDialogStrip = 34; // height of the dialogs' title strip
constexpr int kMainStrip = 64;   // height of the main window's title strip
const QRect kMainPage(14, 76, 740, 430);

QImage NewPicture(QSize size, bool opaque)
{
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? QColor(Qt::white) : QColor(Qt::transparent));
    // 96 dots per inch, stated so that nothing of the drawing machine ends up in the file.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void Smooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A title strip: dark navy with a slight vertical gradient.
void DrawStrip(QPainter &p, const QRect &area)
{
    QLinearGradient fill(0, area.top(), 0, area.bottom() + 1);
    fill.setColorAt(0, kStripTop);
    fill.setColorAt(1, kStripBottom);
    p.fillRect(area, fill);
}

// --- The logo: a shield with a check mark -----------------------------------------------------

QPointF At(const QRectF &box, qreal x, qreal y)
{
    return {box.left() + x * box.width(), box.top() + y * box.height()};
}

QPainterPath ShieldPath(const QRectF &box)
{
    QPainterPath path(At(box, 0.5, 0.0));
    path.cubicTo(At(box, 0.64, 0.10), At(box, 0.80, 0.14), At(box, 1.0, 0.14));
    path.lineTo(At(box, 1.0, 0.46));
    path.cubicTo(At(box, 1.0, 0.73), At(box, 0.77, 0.89), At(box, 0.5, 1.0));
    path.cubicTo(At(box, 0.23, 0.89), At(box, 0.0, 0.73), At(box, 0.0, 0.46));
    path.lineTo(At(box, 0.0, 0.14));
    path.cubicTo(At(box, 0.20, 0.14), At(box, 0.36, 0.10), At(box, 0.5, 0.0));
    path.closeSubpath();
    return path;
}

// The shield fills the height of the square box and 80 % of its width.
void DrawLogo(QPainter &p, const QRectF &box)
{
    p.save();
    Smooth(p);
    const QRectF shield(box.left() + box.width() * 0.1, box.top() + box.height() * 0.02, box.width() * 0.8,
                        box.height() * 0.96);
    const QPainterPath outline = ShieldPath(shield);
    QLinearGradient fill(shield.topLeft(), shield.bottomLeft());
    fill.setColorAt(0, QColor(0x2C, 0xA5, 0x86));
    fill.setColorAt(1, QColor(0x19, 0x77, 0x60));
    p.fillPath(outline, fill);
    // The left half a shade lighter, as if lit from the left.
    QPainterPath left;
    left.addRect(QRectF(shield.left() - 1, shield.top() - 1, shield.width() / 2 + 1, shield.height() + 2));
    p.fillPath(outline.intersected(left), QColor(255, 255, 255, 22));
    // The check mark.
    QPainterPath check(At(shield, 0.27, 0.50));
    check.lineTo(At(shield, 0.44, 0.66));
    check.lineTo(At(shield, 0.75, 0.35));
    p.strokePath(check, QPen(Qt::white, box.height() * 0.095, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

// --- The product name, from strokes -----------------------------------------------------------

// Writes "Quorvane" in round-ended strokes of a geometric sans-serif style, starting at `left`
// on the given baseline. `xHeight` is the height of the small letters, ink included. Returns the
// right end of the word.
qreal DrawWordmark(QPainter &p, qreal left, qreal baseline, qreal xHeight, const QColor &color)
{
    p.save();
    Smooth(p);
    const qreal w = xHeight * 0.17; // stroke width
    const qreal d = xHeight - w;    // diameter of the round letters (centre line)
    const qreal r = d / 2;
    const qreal capHeight = xHeight * 1.42;
    const qreal gap = xHeight * 0.2;              // between the ink of two letters
    const qreal top = baseline - xHeight + w / 2; // centre line of the strokes at x-height
    const qreal bottom = baseline - w / 2;        // centre line of the strokes at the baseline
    const qreal mid = baseline - xHeight / 2;
    QPainterPath path;
    qreal x = left + w / 2; // centre line of the current letter's left stroke

    auto circle = [&](qreal cx) { path.addEllipse(QPointF(cx, mid), r, r); };

    // Q
    {
        const qreal D = capHeight - w;
        const QPointF c(x + D / 2, baseline - capHeight / 2);
        path.addEllipse(c, D / 2, D / 2);
        path.moveTo(c + QPointF(D * 0.16, D * 0.16));
        path.lineTo(c + QPointF(D * 0.52, D * 0.50));
        x += D + w + gap + D * 0.04;
    }
    // u
    path.moveTo(x, top);
    path.lineTo(x, mid);
    path.arcTo(QRectF(x, mid - r, d, d), 180, 180);
    path.lineTo(x + d, top);
    path.moveTo(x + d, mid);
    path.lineTo(x + d, bottom);
    x += d + w + gap;
    // o
    circle(x + r);
    x += d + w + gap;
    // r
    path.moveTo(x, bottom);
    path.lineTo(x, top);
    path.moveTo(x, mid);
    path.arcTo(QRectF(x, mid - r, d, d), 180, -115);
    x += r + r * 0.42 + w + gap * 0.85;
    // v
    const qreal vWidth = d * 0.98;
    path.moveTo(x, top);
    path.lineTo(x + vWidth / 2, bottom);
    path.lineTo(x + vWidth, top);
    x += vWidth + w + gap * 0.7;
    // a
    circle(x + r);
    path.moveTo(x + d, top);
    path.lineTo(x + d, bottom);
    x += d + w + gap;
    // n
    path.moveTo(x, bottom);
    path.lineTo(x, mid);
    path.arcTo(QRectF(x, mid - r, d, d), 180, -180);
    path.lineTo(x + d, bottom);
    path.moveTo(x, mid);
    path.lineTo(x, top);
    x += d + w + gap;
    // e
    path.moveTo(x, mid);
    path.lineTo(x + d, mid);
    path.arcTo(QRectF(x, mid - r, d, d), 0, 310);
    x += d + w / 2;

    p.strokePath(path, QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
    return x;
}

// --- Buttons --------------------------------------------------------------------------------

// A push button: rounded corners, a subtle vertical gradient and a 1 px border a shade darker.
QImage Button(QSize size, const QColor &base)
{
    QImage image = NewPicture(size, false);
    QPainter p(&image);
    Smooth(p);
    const qreal radius = qBound(3.0, size.height() / 6.0, 6.0);
    const QRectF body(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, base.lighter(110));
    fill.setColorAt(1, base.darker(106));
    p.setPen(QPen(base.darker(128), 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);
    // A faint light line just inside the top edge.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawLine(QPointF(radius, 1.5), QPointF(size.width() - radius, 1.5));
    return image;
}

// The buttons on the dark title strips: a light glyph on a transparent square.
enum class StripGlyph { Settings, About, Minimize, Maximize, Restore, Close };

QImage StripButton(StripGlyph glyph)
{
    QImage image = NewPicture({18, 18}, false);
    QPainter p(&image);
    Smooth(p);
    switch (glyph) {
    case StripGlyph::Settings: {
        // A cog: a ring with eight teeth.
        p.setPen(QPen(kStripGlyph, 2.0, Qt::SolidLine, Qt::FlatCap));
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal angle = tooth * M_PI / 4;
            p.drawLine(QPointF(9 + 4.6 * std::cos(angle), 9 + 4.6 * std::sin(angle)),
                       QPointF(9 + 7.4 * std::cos(angle), 9 + 7.4 * std::sin(angle)));
        }
        p.setPen(QPen(kStripGlyph, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9, 9), 4.4, 4.4);
        p.setPen(Qt::NoPen);
        p.setBrush(kStripGlyph);
        p.drawEllipse(QPointF(9, 9), 1.3, 1.3);
        break;
    }
    case StripGlyph::About:
        p.setPen(QPen(kStripGlyph, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9, 9), 7.1, 7.1);
        p.setPen(Qt::NoPen);
        p.setBrush(kStripGlyph);
        p.drawEllipse(QPointF(9, 5.7), 1.1, 1.1);
        p.setPen(QPen(kStripGlyph, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 8.5), QPointF(9, 12.5));
        break;
    case StripGlyph::Minimize:
        p.setPen(QPen(kStripGlyph, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 12.5), QPointF(13.5, 12.5));
        break;
    case StripGlyph::Maximize:
        p.setPen(QPen(kStripGlyph, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4.75, 4.75, 8.5, 8.5));
        break;
    case StripGlyph::Restore:
        // Two windows, the front one over the back one's lower left.
        p.setPen(QPen(kStripGlyph, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(7.2, 5.2), QPointF(7.2, 3.7), QPointF(14.3, 3.7), QPointF(14.3, 10.8),
                                  QPointF(12.8, 10.8)}));
        p.drawRect(QRectF(3.7, 7.2, 7.6, 7.6));
        break;
    case StripGlyph::Close:
        p.setPen(QPen(kStripGlyph, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.8, 4.8), QPointF(13.2, 13.2));
        p.drawLine(QPointF(13.2, 4.8), QPointF(4.8, 13.2));
        break;
    }
    return image;
}

// --- Backgrounds ----------------------------------------------------------------------------

// A dialog: the dark title strip at the top, white below, a 1 px edge round the white part.
// The window draws its title and buttons itself.
QImage DialogBackground(QSize size)
{
    QImage image = NewPicture(size, true);
    QPainter p(&image);
    DrawStrip(p, QRect(0, 0, size.width(), kDialogStrip));
    p.setPen(kDialogBorder);
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    p.drawLine(0, kDialogStrip, 0, bottom);
    p.drawLine(right, kDialogStrip, right, bottom);
    p.drawLine(0, bottom, right, bottom);
    return image;
}

// The main window: light grey, the dark title strip with the logo and the name, and the white
// page area with a soft edge and a faint shadow.
QImage MainWindowBackground()
{
    QImage image = NewPicture({765, 534}, true);
    QPainter p(&image);
    p.fillRect(image.rect(), kWindowBack);
    DrawStrip(p, QRect(0, 0, image.width(), kMainStrip));
    // A soft shade below the strip.
    QLinearGradient shade(0, kMainStrip, 0, kMainStrip + 5);
    shade.setColorAt(0, QColor(0x1B, 0x27, 0x36, 46));
    shade.setColorAt(1, QColor(0x1B, 0x27, 0x36, 0));
    p.fillRect(QRect(0, kMainStrip, image.width(), 5), shade);

    // The page: a faint shadow below it, a 1 px edge round it, white inside.
    Smooth(p);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        p.setPen(QPen(QColor(0x1B, 0x27, 0x36, 16 - 4 * i), 1));
        const QRectF halo = QRectF(kMainPage).adjusted(-1.5 - i, -1.5 - i + 2, 1.5 + i, 1.5 + i);
        p.drawRoundedRect(halo, 2 + i, 2 + i);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(kMainPage.adjusted(-1, -1, 1, 1), kPageBorder);
    p.fillRect(kMainPage, Qt::white);

    const qreal logoSize = 38;
    DrawLogo(p, QRectF(16, (kMainStrip - logoSize) / 2, logoSize, logoSize));
    DrawWordmark(p, 62, 41, 15, Qt::white);
    return image;
}

// A list row's card: very light, a soft edge, rounded.
QImage PanelItemBack()
{
    QImage image = NewPicture({700, 90}, false);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(kCardBorder, 1));
    p.setBrush(kCardFill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 699, 89), 6, 6);
    return image;
}

// The progress bar: a thin rounded band in the middle of the picture; the track light grey,
// the bar teal.
QImage ProgressBand(bool bar)
{
    QImage image = NewPicture({600, 14}, false);
    QPainter p(&image);
    Smooth(p);
    const QRectF band(0, 3, 600, 8);
    p.setPen(Qt::NoPen);
    if (bar) {
        QLinearGradient fill(0, band.top(), 0, band.bottom());
        fill.setColorAt(0, kTeal.lighter(115));
        fill.setColorAt(1, kTeal);
        p.setBrush(fill);
    } else {
        p.setBrush(kTrack);
    }
    p.drawRoundedRect(band, 4, 4);
    return image;
}

// --- Icons ----------------------------------------------------------------------------------

// The logo on a pale disc, for the home page.
QImage HomeIcon()
{
    QImage image = NewPicture({128, 128}, false);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xF3, 0xEF));
    p.drawEllipse(QRectF(4, 4, 120, 120));
    DrawLogo(p, QRectF(24, 22, 80, 80));
    return image;
}

QImage Logo()
{
    QImage image = NewPicture({64, 64}, false);
    QPainter p(&image);
    DrawLogo(p, QRectF(2, 2, 60, 60));
    return image;
}

// The application icon: the logo on a dark navy rounded square, with a little room round it
// as desktop icons have.
QImage AppIcon(int size)
{
    QImage image = NewPicture({size, size}, false);
    QPainter p(&image);
    Smooth(p);
    const qreal margin = size / 16.0;
    const QRectF square(margin, margin, size - 2 * margin, size - 2 * margin);
    const qreal radius = square.width() * 0.2;
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, kStripTop.lighter(112));
    fill.setColorAt(1, kStripBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(square, radius, radius);
    const qreal logo = square.width() * 0.64;
    DrawLogo(
        p, QRectF(square.center().x() - logo / 2, square.center().y() - logo / 2 + size * 0.01, logo, logo));
    return image;
}

// --- The list -------------------------------------------------------------------------------

struct Picture {
    QString path; // relative to the output folder
    QSize size;
    std::function<QImage()> draw;
};

Picture Pic(const QString &name, QSize size, std::function<QImage()> draw)
{
    return {name + QStringLiteral(".png"), size, std::move(draw)};
}

std::vector<Picture> Pictures()
{
    auto button = [](int w, int h, QColor c) { return [=] { return Button({w, h}, c); }; };
    auto dialog = [](int w, int h) { return [=] { return DialogBackground({w, h}); }; };
    return {
        Pic("Form350x230", {350, 230}, dialog(350, 230)),
        Pic("Form3", {350, 230}, dialog(350, 230)),
        Pic("Form394x269", {394, 269}, dialog(394, 269)),
        Pic("Form400x380", {400, 380}, dialog(400, 380)),
        // The master password's dialogs, the vault's delete dialog and the two editors.
        Pic("Form265x150", {265, 150}, dialog(265, 150)),
        Pic("Form415x240", {415, 240}, dialog(415, 240)),
        Pic("Form415x180", {415, 180}, dialog(415, 180)),
        Pic("Form388x135", {388, 135}, dialog(388, 135)),
        Pic("Form440x440", {440, 440}, dialog(440, 440)),
        Pic("Form600x380", {600, 380}, dialog(600, 380)),
        Pic("Form389x382", {389, 382}, dialog(389, 382)),
        Pic("Form395x415", {395, 415}, dialog(395, 415)),
        Pic("Button120x20", {120, 20}, button(120, 20, kTeal)),
        Pic("BtnYes", {120, 20}, button(120, 20, kTeal)),
        Pic("BtnNo", {120, 20}, button(120, 20, kGrey)),
        Pic("Button120x32", {120, 32}, button(120, 32, kTeal)),
        Pic("ButtonRed120x32", {120, 32}, button(120, 32, kRed)),
        Pic("Button157x31", {157, 31}, button(157, 31, kTeal)),
        Pic("Button100x26", {100, 26}, button(100, 26, kTeal)),
        Pic("ButtonGrey100x26", {100, 26}, button(100, 26, kGrey)),
        Pic("Button200x40", {200, 40}, button(200, 40, kTeal)),
        Pic("ButtonTopClose", {18, 18}, [] { return StripButton(StripGlyph::Close); }),
        Pic("TopButtonSettings", {18, 18}, [] { return StripButton(StripGlyph::Settings); }),
        Pic("TopButtonAbout", {18, 18}, [] { return StripButton(StripGlyph::About); }),
        Pic("TopButtonMinimize", {18, 18}, [] { return StripButton(StripGlyph::Minimize); }),
        Pic("TopButtonMaximize", {18, 18}, [] { return StripButton(StripGlyph::Maximize); }),
        Pic("TopButtonRestore", {18, 18}, [] { return StripButton(StripGlyph::Restore); }),
        Pic("TopButtonClose", {18, 18}, [] { return StripButton(StripGlyph::Close); }),
        Pic("ProgressBarBack", {600, 14}, [] { return ProgressBand(false); }),
        Pic("ProgressBar", {600, 14}, [] { return ProgressBand(true); }),
        Pic("PanelItemBack", {700, 90}, PanelItemBack),
        Pic("WndImage", {765, 534}, MainWindowBackground),
        Pic("HomeIcon", {128, 128}, HomeIcon),
        Pic("Logo", {64, 64}, Logo),
        Pic("AppIcon", {256, 256}, [] { return AppIcon(256); }),
    };
}

std::vector<Picture> Icons()
{
    std::vector<Picture> icons{{QStringLiteral("quorvane.png"), {256, 256}, [] { return AppIcon(256); }}};
    for (int size : {48, 128})
        icons.push_back({QStringLiteral("hicolor/%1x%1/apps/quorvane.png").arg(size), {size, size}, [size] {
                             return AppIcon(size);
                         }});
    return icons;
}

// --- Writing and checking -------------------------------------------------------------------

QImage Draw(const Picture &picture)
{
    QImage image = picture.draw();
    if (image.size() != picture.size) {
        std::fprintf(stderr, "picturegen: %s drawn at %dx%d instead of %dx%d\n", qPrintable(picture.path),
                     image.width(), image.height(), picture.size.width(), picture.size.height());
        std::exit(2);
    }
    return image;
}

bool Write(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int WriteAll(const std::vector<Picture> &pictures, const QString &dir)
{
    for (const Picture &picture : pictures) {
        const QString path = dir + QLatin1Char('/') + picture.path;
        if (!Write(Draw(picture), path)) {
            std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    return 0;
}

// Pixels may differ by a rounding step between processors (the raster engine picks its
// blending code by the processor's features); anything more is a real difference.
constexpr int kTolerance = 2;

bool SamePixels(const QImage &drawn, const QImage &stored)
{
    if (drawn.size() != stored.size())
        return false;
    const QImage a = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(ra[x]) - qRed(rb[x])) > kTolerance ||
                std::abs(qGreen(ra[x]) - qGreen(rb[x])) > kTolerance ||
                std::abs(qBlue(ra[x]) - qBlue(rb[x])) > kTolerance ||
                std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) > kTolerance)
                return false;
        }
    }
    return true;
}

int CheckAll(const std::vector<Picture> &pictures, const QString &dir, bool strayPngs)
{
    int differences = 0;
    QStringList known;
    for (const Picture &picture : pictures) {
        known << picture.path;
        const QString path = dir + QLatin1Char('/') + picture.path;
        QImageReader reader(path, "png");
        const QImage stored = reader.read();
        if (stored.isNull()) {
            std::fprintf(stderr, "picturegen: %s is missing or unreadable\n", qPrintable(path));
            ++differences;
        } else if (!SamePixels(Draw(picture), stored)) {
            std::fprintf(stderr, "picturegen: %s differs from what the generator draws\n", qPrintable(path));
            ++differences;
        }
    }
    if (strayPngs) {
        const QStringList present = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
        for (const QString &name : present) {
            if (!known.contains(name)) {
                std::fprintf(stderr, "picturegen: %s/%s is not drawn by the generator\n", qPrintable(dir),
                             qPrintable(name));
                ++differences;
            }
        }
    }
    if (differences)
        std::fprintf(stderr, "picturegen: %d difference(s); run scripts/make-pictures.sh\n", differences);
    return differences ? 1 : 0;
}

// --- Preview --------------------------------------------------------------------------------

// Everything put together roughly as the windows put it, with sample captions in the
// machine's default font. For looking at only; not part of the program.
int WritePreview(const QString &path)
{
    std::vector<Picture> all = Pictures();
    auto get = [&](const QString &name) {
        for (const Picture &picture : all)
            if (picture.path == name + QStringLiteral(".png"))
                return Draw(picture);
        return QImage();
    };
    QImage sheet(1640, 1060, QImage::Format_RGB32);
    sheet.fill(QColor(0x9A, 0xA3, 0xAD));
    QPainter p(&sheet);
    Smooth(p);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    auto caption = [&](const QString &picture, QPoint at, const QString &text, bool bold = true) {
        const QImage image = get(picture);
        p.drawImage(at, image);
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(at, image.size()), Qt::AlignCenter, text);
        p.setFont(font);
    };
    auto text = [&](QPoint at, const QString &s, QColor color, int px = 13, bool bold = false) {
        QFont f = font;
        f.setPixelSize(px);
        f.setBold(bold);
        p.setFont(f);
        p.setPen(color);
        p.drawText(at, s);
        p.setFont(font);
    };

    // The main window on its home page.
    const QPoint w(20, 20);
    p.drawImage(w, get(QStringLiteral("WndImage")));
    p.drawImage(w + QPoint(689, 10), get(QStringLiteral("TopButtonAbout")));
    p.drawImage(w + QPoint(713, 10), get(QStringLiteral("TopButtonMinimize")));
    p.drawImage(w + QPoint(737, 10), get(QStringLiteral("TopButtonClose")));
    const QPoint page = w + kMainPage.topLeft();
    p.drawImage(page + QPoint(30, 30), get(QStringLiteral("HomeIcon")));
    text(page + QPoint(180, 60), QStringLiteral("Keep your private information secure"),
         QColor(0x1E, 0x2B, 0x3C), 19, true);
    text(page + QPoint(180, 90), QStringLiteral("Scan your PC for any traces of personal information."),
         QColor(0x44, 0x4F, 0x5C));
    caption(QStringLiteral("Button200x40"), page + QPoint(180, 120), QStringLiteral("ID Scan"));
    p.drawImage(page + QPoint(20, 230), get(QStringLiteral("PanelItemBack")));
    text(page + QPoint(40, 262), QStringLiteral("Last scan date:   21/03/2025"), QColor(0x1E, 0x2B, 0x3C));
    text(page + QPoint(40, 286), QStringLiteral("Items found:   3"), QColor(0x1E, 0x2B, 0x3C));
    caption(QStringLiteral("Button120x32"), page + QPoint(560, 259), QStringLiteral("Open"));
    p.drawImage(page + QPoint(70, 350), get(QStringLiteral("ProgressBarBack")));
    p.save();
    p.setClipRect(QRect(page + QPoint(70, 350), QSize(240, 14)));
    p.drawImage(page + QPoint(70, 350), get(QStringLiteral("ProgressBar")));
    p.restore();
    caption(QStringLiteral("ButtonRed120x32"), page + QPoint(430, 380), QStringLiteral("Shred"));
    caption(QStringLiteral("Button157x31"), page + QPoint(560, 380), QStringLiteral("Scan"));

    // The message windows, the ID editor and the About window.
    auto dialog = [&](const QString &background, QPoint at, const QString &title) {
        p.drawImage(at, get(background));
        text(at + QPoint(12, 22), title, Qt::white, 13, true);
        const QImage image = get(background);
        p.drawImage(at + QPoint(image.width() - 25, 7), get(QStringLiteral("ButtonTopClose")));
    };
    QPoint d(820, 20);
    dialog(QStringLiteral("Form3"), d, QStringLiteral("Confirmation"));
    text(d + QPoint(28, 80), QStringLiteral("Shred the selected file?"), QColor(0x1E, 0x2B, 0x3C));
    caption(QStringLiteral("BtnYes"), d + QPoint(40, 170), QStringLiteral("Yes"));
    caption(QStringLiteral("BtnNo"), d + QPoint(192, 170), QStringLiteral("Cancel"));
    d = QPoint(1200, 20);
    dialog(QStringLiteral("Form350x230"), d, QStringLiteral("Information"));
    text(d + QPoint(28, 80), QStringLiteral("The scan has finished."), QColor(0x1E, 0x2B, 0x3C));
    caption(QStringLiteral("Button120x20"), d + QPoint(112, 170), QStringLiteral("OK"));
    d = QPoint(820, 280);
    dialog(QStringLiteral("Form394x269"), d, QStringLiteral("Add ID"));
    caption(QStringLiteral("Button100x26"), d + QPoint(170, 225), QStringLiteral("OK"));
    caption(QStringLiteral("ButtonGrey100x26"), d + QPoint(280, 225), QStringLiteral("Cancel"));
    d = QPoint(1230, 280);
    dialog(QStringLiteral("Form400x380"), d, QStringLiteral("About"));
    p.drawImage(d + QPoint(20, 50), get(QStringLiteral("Logo")));
    text(d + QPoint(100, 80), QStringLiteral("Quorvane"), QColor(0x1E, 0x2B, 0x3C), 19, true);
    caption(QStringLiteral("BtnYes"), d + QPoint(140, 330), QStringLiteral("OK"));

    // Icons, on white and on the grey of the sheet.
    p.fillRect(QRect(20, 580, 560, 300), Qt::white);
    p.drawImage(QPoint(30, 600), get(QStringLiteral("AppIcon")));
    p.drawImage(QPoint(300, 600), AppIcon(128));
    p.drawImage(QPoint(440, 600), AppIcon(48));
    p.drawImage(QPoint(300, 740), get(QStringLiteral("Logo")));
    p.drawImage(QPoint(380, 740), get(QStringLiteral("HomeIcon")));
    p.drawImage(QPoint(620, 600), AppIcon(256));
    p.drawImage(QPoint(890, 600), AppIcon(48));
    // The main window's strip at twice the size, to judge the word.
    const QImage strip = get(QStringLiteral("WndImage")).copy(0, 0, 300, 64);
    p.drawImage(QRect(20, 900, 600, 128), strip);
    p.end();
    return Write(sheet, path) ? 0 : 2;
}

int Usage()
{
    std::fprintf(stderr, "usage: quorvane-picturegen [--icons] [--check] DIR\n"
                         "       quorvane-picturegen --preview FILE.png\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing is shown: the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QGuiApplication::arguments().mid(1);
    bool icons = false;
    bool check = false;
    QString preview;
    QString dir;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--icons"))
            icons = true;
        else if (a == QLatin1String("--check"))
            check = true;
        else if (a == QLatin1String("--preview") && i + 1 < args.size())
            preview = args[++i];
        else if (a.startsWith(QLatin1Char('-')) || !dir.isEmpty())
            return Usage();
        else
            dir = a;
    }
    if (!preview.isEmpty())
        return dir.isEmpty() && !icons && !check ? WritePreview(preview) : Usage();
    if (dir.isEmpty())
        return Usage();
    const std::vector<Picture> pictures = icons ? Icons() : Pictures();
    if (check)
        return CheckAll(pictures, dir, !icons);
    return WriteAll(pictures, dir);
}
