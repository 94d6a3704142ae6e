#pragma once
// Runs a page's content stream for its text: the graphics state (transformation, saved states),
// the text state (font and size, character and word spacing, horizontal scale, leading, rise,
// text matrices), the text-showing operators with their adjustments, Form XObjects drawn with
// their own resources, and marked content whose /ActualText stands for the glyphs it spans.
// Every glyph shown goes to a layout that makes lines of words of them.

#include "core/Documents/PdfObjects.h"
#include "core/Documents/PdfTextFont.h"
#include "core/Documents/PdfTextLayout.h"
#include "core/Scan/ScanBudget.h"

#include <QByteArray>
#include <QHash>

#include <map>
#include <memory>
#include <vector>

namespace qv {

class TSMPDFFonts;

// The fonts of a document as text fonts, made once: by font object number, or by the font of
// the older font list.
class TPdfTextFontCache {
public:
    TPdfTextFont *ByObject(int number, TPdfResolver &resolver);
    TPdfTextFont *ByValue(const TPdfValue &dict, TPdfResolver &resolver);
    TPdfTextFont *ByFont(const TSMPDFFont *font);
    TPdfTextFont *Unknown();
    void Clear();

private:
    std::map<int, std::unique_ptr<TPdfTextFont>> m_byObject;
    std::map<const TSMPDFFont *, std::unique_ptr<TPdfTextFont>> m_byFont;
    std::vector<std::unique_ptr<TPdfTextFont>> m_inline;
    std::unique_ptr<TPdfTextFont> m_unknown;
};

struct TPdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this × other (this applied first).
    TPdfMatrix Times(const TPdfMatrix &o) const;
};

class TPdfContentText {
public:
    // resolver may be null (fonts then come from legacyFonts by name, and nothing is drawn by
    // Do); legacyFonts may be null.
    TPdfContentText(TPdfResolver *resolver, const TSMPDFFonts *legacyFonts, TPdfTextFontCache &fonts,
                    TPdfTextLayout &layout);
    // Runs a content stream with these resources.
    void Run(const QByteArray &content, const TPdfValue &resources);

    // How deep Form XObjects nest, and how many a page draws in all.
    static constexpr int kMaxFormDepth = 12;
    static constexpr int kMaxFormsPerPage = 20000;

    // The object numbers of the image XObjects the content drew (by `Do`, on the page or inside
    // its forms), each once, in the order first drawn; at most kMaxImagesPerPage.
    const std::vector<int> &Images() const { return m_images; }
    // Where each of Images() was first drawn: the transformation at its Do, which maps the
    // image's unit square (row 0 at the top, y = 1) onto the page.
    const std::vector<TPdfMatrix> &ImagePlacements() const { return m_imagePlacements; }
    static constexpr int kMaxImagesPerPage = 64;
    // The images drawn inline (BI ... ID ... EI), as written: the text of the dictionary between
    // BI and ID, and the data between ID and EI; at most kMaxImagesPerPage, each up to
    // kMaxInlineImageBytes.
    struct TInlineImage {
        QByteArray Dictionary;
        QByteArray Data;
        TPdfMatrix Placement;  // the transformation where it is drawn, as for ImagePlacements()
        TPdfValue ColorSpaces; // the /ColorSpace entry of the resources it is drawn with
    };
    const std::vector<TInlineImage> &InlineImages() const { return m_inlineImages; }
    static constexpr qsizetype kMaxInlineImageBytes = 64 * 1024 * 1024;

private:
    struct TState {
        TPdfMatrix Ctm;
        double CharSpace = 0, WordSpace = 0, Scale = 1, Leading = 0, Rise = 0, Size = 0;
        TPdfTextFont *Font = nullptr;
        QByteArray FontName;
    };
    struct TMarked {
        bool Actual = false;
        QString Text;
        bool Seen = false;
        TPdfGlyph First;
        double EndX = 0, EndY = 0;
    };

    // The fonts and forms of the resources a content stream runs with, looked up by name once.
    struct TResourceNames {
        bool Built = false;
        QHash<QByteArray, TPdfValue> FontEntries, Forms;
        QHash<QByteArray, TPdfTextFont *> Fonts;
    };
    void Names(const TPdfValue &resources);

    void Execute(const QByteArray &content, const TPdfValue &resources, int depth);
    void Operator(QByteArrayView op, std::vector<TPdfValue> &operands, const TPdfValue &resources, int depth);
    void Show(const QByteArray &bytes);
    void Advance(double tx);
    void NextLine(double tx, double ty);
    void DrawForm(const QByteArray &name, const TPdfValue &resources, int depth);
    void SelectFont(const QByteArray &name, const TPdfValue &resources);
    void Emit(TPdfGlyph g);
    // Pops the innermost marked content; emits its actual text when it spanned glyphs.
    void EndMarked();

    TPdfResolver *m_resolver;
    const TSMPDFFonts *m_legacy;
    TPdfTextFontCache &m_fonts;
    TPdfTextLayout &m_layout;
    TState m_gs;
    std::vector<TState> m_saved;
    TPdfMatrix m_tm, m_tlm;
    std::vector<TMarked> m_marked;
    std::vector<int> m_formStack; // the forms being drawn, against cycles
    int m_formsDrawn = 0;
    std::vector<int> m_images;
    std::vector<TPdfMatrix> m_imagePlacements;
    std::vector<TInlineImage> m_inlineImages;
    TChargedMemory m_inlineMemory; // what the inline images hold, given back with them
    std::vector<uint32_t> m_codes;
    TResourceNames *m_names = nullptr; // those of the content stream running
};

} // namespace qv
