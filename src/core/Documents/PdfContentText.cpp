/*
 * Interprets a content stream in one pass: Execute collects operands and hands each operator to
 * Operator, which changes the graphics or text state or shows text. Show turns string bytes into
 * placed glyphs, and Emit passes them to the layout or lets a marked span with actual text absorb
 * them. Do leads through DrawForm back into Execute, so the state, the open marked spans and the
 * image lists are shared by all nesting levels, while each level has its own table of resource
 * names. Run closes the spans still open at the end.
 */
#include "core/Documents/PdfContentText.h"

#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/ScanBudget.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace pdf;

namespace {

// When more operands pile up the oldest is dropped; operators read from the end of the list, so
// they still find their own.
constexpr int kMaxOperands = 64;
constexpr int kMaxSavedStates = 256;
constexpr int kMaxMarkedDepth = 256;
constexpr int kOperatorsPerCharge = 4096;

bool IsDelim(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Counts from the last operand: in "1 0 0 1 72 700 cm", fromEnd 1 is 72. A missing, non-finite or
// huge number (1e9 and up) becomes the fallback, which keeps the matrix arithmetic finite.
double Num(const std::vector<TPdfValue> &ops, int fromEnd, double fallback = 0)
{
    const int i = int(ops.size()) - 1 - fromEnd;
    if (i < 0)
        return fallback;
    const double v = ops[size_t(i)].AsNumber(fallback);
    return std::isfinite(v) && std::fabs(v) < 1e9 ? v : fallback;
}

// The fallbacks are those of the identity matrix, so one unusable number leaves that component
// neutral instead of collapsing the matrix.
TPdfMatrix MatrixOf(const std::vector<TPdfValue> &ops)
{
    TPdfMatrix m;
    m.a = Num(ops, 5, 1);
    m.b = Num(ops, 4);
    m.c = Num(ops, 3);
    m.d = Num(ops, 2, 1);
    m.e = Num(ops, 1);
    m.f = Num(ops, 0);
    return m;
}

} // namespace

// Points are row vectors, so the order matters: scaling by 2 Times a shift by 10 takes x = 3 to
// 16, while the shift Times the scaling takes it to 26.
TPdfMatrix TPdfMatrix::Times(const TPdfMatrix &o) const
{
    TPdfMatrix r;
    r.a = a * o.a + b * o.c;
    r.b = a * o.b + b * o.d;
    r.c = c * o.a + d * o.c;
    r.d = c * o.b + d * o.d;
    r.e = e * o.a + f * o.c + o.e;
    r.f = e * o.b + f * o.d + o.f;
    return r;
}

TPdfTextFont *TPdfTextFontCache::ByObject(int number, TPdfResolver &resolver)
{
    auto it = m_byObject.find(number);
    if (it != m_byObject.end())
        return it->second.get();
    // Charged only on a miss; a font found in the map costs the budget nothing.
    TScanBudgetScope::ChargeEntry();
    auto font = TPdfTextFont::FromDictionary(resolver.Object(number), resolver);
    TPdfTextFont *out = font.get();
    // Stored even when null, so a font object that gives no font is not read again. The map owns
    // the font, and the raw pointer handed out holds until Clear.
    m_byObject.emplace(number, std::move(font));
    return out;
}

// A direct dictionary has no number to serve as a key, so each call makes and keeps another font.
// SelectFont's table of names keeps a content stream from asking twice for the same name.
TPdfTextFont *TPdfTextFontCache::ByValue(const TPdfValue &dict, TPdfResolver &resolver)
{
    TScanBudgetScope::ChargeEntry();
    m_inline.push_back(TPdfTextFont::FromDictionary(dict, resolver));
    return m_inline.back().get();
}

// The key is the address of the font, so the entries are only meaningful while the font list they
// came from is alive.
TPdfTextFont *TPdfTextFontCache::ByFont(const TSMPDFFont *font)
{
    if (!font)
        return Unknown();
    auto it = m_byFont.find(font);
    if (it != m_byFont.end())
        return it->second.get();
    auto made = TPdfTextFont::FromFont(*font);
    TPdfTextFont *out = made.get();
    m_byFont.emplace(font, std::move(made));
    return out;
}

TPdfTextFont *TPdfTextFontCache::Unknown()
{
    if (!m_unknown)
        m_unknown = TPdfTextFont::Unknown();
    return m_unknown.get();
}

// Every font pointer handed out before ends here, also those held in the graphics states of a
// TPdfContentText.
void TPdfTextFontCache::Clear()
{
    m_byObject.clear();
    m_byFont.clear();
    m_inline.clear();
    m_unknown.reset();
}

TPdfContentText::TPdfContentText(TPdfResolver *resolver, const TSMPDFFonts *legacyFonts,
                                 TPdfTextFontCache &fonts, TPdfTextLayout &layout)
    : m_resolver(resolver), m_legacy(legacyFonts), m_fonts(fonts), m_layout(layout)
{
}

// Resets nothing beforehand: a second Run on the same object goes on with the state, counters and
// image lists of the first.
void TPdfContentText::Run(const QByteArray &content, const TPdfValue &resources)
{
    Execute(content, resources, 0);
    // Marked content left open: its actual text still stands for what it spans.
    while (!m_marked.empty())
        EndMarked();
}

void TPdfContentText::EndMarked()
{
    // The innermost marked content ends: its actual text, when it has one and spans glyphs,
    // stands for them, over the stretch they took.
    TMarked m = std::move(m_marked.back());
    // Taken off the stack before Emit runs; Emit would otherwise find this span still open and
    // swallow its own replacement.
    m_marked.pop_back();
    if (m.Actual && m.Seen) {
        TPdfGlyph g = m.First;
        g.Text = m.Text;
        // The replacement reaches from the origin of the first glyph to the end of the last,
        // however many glyphs lay between.
        g.DX = m.EndX - g.X;
        g.DY = m.EndY - g.Y;
        Emit(g);
    }
}

// Fills the tables on first need, so a stream that selects no font and draws nothing never reads
// its resources.
void TPdfContentText::Names(const TPdfValue &resources)
{
    if (m_names->Built)
        return;
    // Set before the reading, so resources without fonts or forms, or a null resolver, are not
    // tried again for each name.
    m_names->Built = true;
    if (!m_resolver)
        return;
    const TPdfValue fonts = m_resolver->Get(resources, "Font");
    for (const auto &e : fonts.Entries())
        m_names->FontEntries.insert(e.first, e.second);
    const TPdfValue forms = m_resolver->Get(resources, "XObject");
    for (const auto &e : forms.Entries())
        m_names->Forms.insert(e.first, e.second);
}

// Runs one stream; depth is 0 for the page and one more for each form around it. The operands
// belong to this call, while q, Tf and the other operators act on the members shared with the
// caller.
void TPdfContentText::Execute(const QByteArray &content, const TPdfValue &resources, int depth)
{
    TResourceNames names;
    TResourceNames *outer = m_names;
    m_names = &names;
    // The table of names lives in this stack frame. The destructor puts the caller's back on
    // return and on an exception alike, so m_names does not point at a dead frame.
    struct TRestore {
        TResourceNames *&Slot;
        TResourceNames *Value;
        ~TRestore() { Slot = Value; }
    } restore{m_names, outer};
    const QByteArrayView s(content);
    std::vector<TPdfValue> operands;
    qsizetype pos = 0;
    int sinceCharge = 0;
    qsizetype inlineStart = -1; // just after the last BI
    while (pos < s.size()) {
        const char c = s[pos];
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        if (c == '%') {
            while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r')
                ++pos;
            continue;
        }
        // The start of a value: string, dictionary, array, name or number. ParseValue moves pos
        // past it.
        if (c == '(' || c == '<' || c == '[' || c == '/' || c == '-' || c == '+' || c == '.' ||
            (c >= '0' && c <= '9')) {
            const qsizetype before = pos;
            TPdfValue v = ParseValue(s, pos, 0);
            // If the parser consumed nothing, one byte is skipped, or the loop would never end.
            if (pos == before)
                ++pos;
            if (int(operands.size()) >= kMaxOperands)
                operands.erase(operands.begin());
            operands.push_back(std::move(v));
            continue;
        }
        // A stray closing bracket or brace is skipped without touching the operands.
        if (IsDelim(c)) {
            ++pos;
            continue;
        }
        qsizetype e = pos;
        while (e < s.size() && !IsWhite(s[e]) && !IsDelim(s[e]))
            ++e;
        const QByteArrayView op = s.sliced(pos, e - pos);
        pos = e;
        TScanBudgetScope::Poll(); // a cancel or the file's time limit ends a stream of any size
        if (++sinceCharge >= kOperatorsPerCharge) {
            sinceCharge = 0;
            TScanBudgetScope::ChargeEntry();
        }
        if (op == "BI")
            inlineStart = pos;
        if (op == "ID") {
            // Inline image data runs to "EI" between white space; none of it is text.
            qsizetype f = pos;
            // "EI" may occur by chance inside binary data, so it counts only with white space
            // before it and white space or the end of the stream after it. Reading s[f - 1] is in
            // range because "ID" itself lies before pos.
            while (true) {
                f = s.indexOf("EI", f);
                if (f < 0 || (IsWhite(s[f - 1]) && (f + 2 >= s.size() || IsWhite(s[f + 2]))))
                    break;
                f += 2;
            }
            // Kept for the page's reader, as the images drawn by Do are.
            const qsizetype dataStart = qMin(pos + 1, s.size()), dataEnd = f < 0 ? s.size() : f - 1;
            if (inlineStart >= 0 && int(m_images.size() + m_inlineImages.size()) < kMaxImagesPerPage &&
                dataEnd - dataStart <= kMaxInlineImageBytes) {
                // pos is just past "ID", so the dictionary text ends two bytes earlier.
                const qsizetype dictEnd = pos - 2;
                // In "ID EI" the single space serves as both separators: dataEnd is then one less
                // than dataStart, and the clamp to 0 makes the data empty.
                TInlineImage image{
                    s.sliced(inlineStart, qMax<qsizetype>(0, dictEnd - inlineStart)).toByteArray(),
                    s.sliced(dataStart, qMax<qsizetype>(0, dataEnd - dataStart)).toByteArray(), m_gs.Ctm,
                    resources.IsDict() ? resources.Get("ColorSpace") : TPdfValue()};
                m_inlineMemory.Charge(image.Dictionary.size() + image.Data.size());
                m_inlineImages.push_back(std::move(image));
            }
            inlineStart = -1;
            // Without a closing "EI" the whole rest counts as image data and the stream ends here.
            pos = f < 0 ? s.size() : f + 2;
            operands.clear();
            continue;
        }
        Operator(op, operands, resources, depth);
        operands.clear();
    }
}

// Chooses by the first byte, then compares the full name; operators that are not handled fall
// through without effect. Execute clears the operands afterwards, so nothing here has to consume
// them.
void TPdfContentText::Operator(QByteArrayView op, std::vector<TPdfValue> &ops, const TPdfValue &resources,
                               int depth)
{
    if (op.isEmpty())
        return;
    switch (op[0]) {
    case 'q':
        if (op == "q" && int(m_saved.size()) < kMaxSavedStates)
            m_saved.push_back(m_gs);
        return;
    // TState holds the font and spacings as well as the transformation, so Q brings them all back.
    // The text matrices are not part of it and stay as they are.
    case 'Q':
        if (op == "Q" && !m_saved.empty()) {
            m_gs = m_saved.back();
            m_saved.pop_back();
        }
        return;
    case 'c':
        // The new matrix goes on the left: coordinates pass through it first and then through the
        // transformation already in force.
        if (op == "cm" && ops.size() >= 6)
            m_gs.Ctm = MatrixOf(ops).Times(m_gs.Ctm);
        return;
    case 'B':
        if (op == "BT") {
            m_tm = m_tlm = TPdfMatrix();
        } else if (op == "BDC" || op == "BMC") {
            if (int(m_marked.size()) >= kMaxMarkedDepth)
                return;
            TMarked m;
            if (op == "BDC" && !ops.empty()) {
                TPdfValue props = ops.back();
                // BDC takes its properties as a direct dictionary or as a name to be looked up
                // under Properties in the resources.
                if (props.IsName() && m_resolver) {
                    const TPdfValue named = m_resolver->Get(resources, "Properties");
                    props = m_resolver->Get(m_resolver->Resolve(named), props.Bytes());
                }
                const TPdfValue actual =
                    m_resolver ? m_resolver->Get(props, "ActualText") : props.Get("ActualText");
                // An empty string counts too: the glyphs of the span are then replaced by empty
                // text.
                if (actual.IsString()) {
                    m.Actual = true;
                    m.Text = TextString(actual.Bytes()).remove(QChar(u'\0'));
                }
            }
            // Spans without actual text are pushed as well, so that each EMC closes the span it
            // belongs to.
            m_marked.push_back(std::move(m));
        }
        return;
    case 'E':
        if (op == "EMC" && !m_marked.empty())
            EndMarked();
        return;
    case 'D':
        if (op == "Do" && !ops.empty() && ops.back().IsName())
            DrawForm(ops.back().Bytes(), resources, depth);
        return;
    case 'T':
        if (op.size() != 2)
            return;
        switch (op[1]) {
        case 'f':
            // In "/F1 12 Tf" the size is the last operand and the name the one before it.
            if (ops.size() >= 2 && ops[ops.size() - 2].IsName()) {
                m_gs.Size = Num(ops, 0);
                SelectFont(ops[ops.size() - 2].Bytes(), resources);
            }
            return;
        case 'c':
            m_gs.CharSpace = Num(ops, 0);
            return;
        case 'w':
            m_gs.WordSpace = Num(ops, 0);
            return;
        // The operand is a percentage: 50 gives a scale of 0.5, and a missing operand gives 1.
        case 'z':
            m_gs.Scale = Num(ops, 0, 100) / 100.0;
            return;
        case 'L':
            m_gs.Leading = Num(ops, 0);
            return;
        case 's':
            m_gs.Rise = Num(ops, 0);
            return;
        case 'd':
            NextLine(Num(ops, 1), Num(ops, 0));
            return;
        // "0 -14 TD" sets the leading to 14 and moves down by 14, so a following T* moves down by
        // 14 again.
        case 'D':
            m_gs.Leading = -Num(ops, 0);
            NextLine(Num(ops, 1), Num(ops, 0));
            return;
        case 'm':
            if (ops.size() >= 6)
                m_tm = m_tlm = MatrixOf(ops);
            return;
        case '*':
            NextLine(0, -m_gs.Leading);
            return;
        case 'j':
            if (!ops.empty() && ops.back().IsString())
                Show(ops.back().Bytes());
            return;
        case 'J':
            if (!ops.empty() && ops.back().IsArray()) {
                const TPdfValue &array = ops.back();
                for (int i = 0; i < array.Size(); ++i) {
                    const TPdfValue &item = array.At(i);
                    if (item.IsString())
                        Show(item.Bytes());
                    else if (item.IsNumber()) {
                        // Adjustments are thousandths of the font size and are subtracted: -250 at
                        // size 12 and scale 1 moves 3 units forward, +250 moves 3 back.
                        const double n = item.AsNumber();
                        if (std::isfinite(n) && std::fabs(n) < 1e7)
                            Advance(-n / 1000.0 * m_gs.Size * m_gs.Scale);
                    }
                }
            }
            return;
        default:
            return;
        }
    case '\'':
        NextLine(0, -m_gs.Leading);
        if (!ops.empty() && ops.back().IsString())
            Show(ops.back().Bytes());
        return;
    // The operands are word spacing, character spacing and string. With fewer than three the
    // spacings keep their values, but the line still advances and a string is still shown.
    case '"':
        if (ops.size() >= 3) {
            m_gs.WordSpace = Num(ops, 2);
            m_gs.CharSpace = Num(ops, 1);
        }
        NextLine(0, -m_gs.Leading);
        if (!ops.empty() && ops.back().IsString())
            Show(ops.back().Bytes());
        return;
    default:
        return;
    }
}

// Moves from the start of the current line, not from where the last glyph ended. The offsets are
// scaled by the line matrix: under a scale of 12, a ty of -1 goes down 12 units.
void TPdfContentText::NextLine(double tx, double ty)
{
    TPdfMatrix t;
    t.e = tx;
    t.f = ty;
    m_tlm = t.Times(m_tlm);
    m_tm = m_tlm;
}

// Leaves m_tlm alone, so the next line still starts from the line's own origin.
void TPdfContentText::Advance(double tx)
{
    // A translation by tx in text space, before the text matrix.
    m_tm.e += tx * m_tm.a;
    m_tm.f += tx * m_tm.b;
}

// Always ends with a usable font: whatever cannot be found or built is replaced by the shared
// Unknown font.
void TPdfContentText::SelectFont(const QByteArray &name, const TPdfValue &resources)
{
    // The stored name has its slash, which is also the form passed to the older font list below.
    m_gs.FontName = '/' + name;
    m_gs.Font = nullptr;
    if (m_resolver) {
        if (auto it = m_names->Fonts.constFind(name); it != m_names->Fonts.constEnd())
            m_gs.Font = *it;
        else {
            Names(resources);
            const TPdfValue entry = m_names->FontEntries.value(name);
            if (entry.IsRef())
                m_gs.Font = m_fonts.ByObject(entry.RefNumber(), *m_resolver);
            else if (entry.IsDict())
                m_gs.Font = m_fonts.ByValue(entry, *m_resolver);
            // Remembered with a null result too. Without this, a font written as a direct
            // dictionary would be built and kept anew at each Tf.
            m_names->Fonts.insert(name, m_gs.Font);
        }
    } else if (m_legacy)
        m_gs.Font = m_fonts.ByFont(m_legacy->FindFontByName(m_gs.FontName));
    if (!m_gs.Font)
        m_gs.Font = m_fonts.Unknown();
}

// Places the glyphs of one string. The font splits the bytes into codes, and m_codes is a member
// so that its memory is reused from string to string.
void TPdfContentText::Show(const QByteArray &bytes)
{
    TPdfTextFont *font = m_gs.Font ? m_gs.Font : m_fonts.Unknown();
    font->Codes(bytes, m_codes);
    // The text space on the page; moved along by each glyph's advance.
    TPdfMatrix cur = m_tm.Times(m_gs.Ctm);
    const double fs = m_gs.Size, th = m_gs.Scale;
    // The em and the space in page space.
    const double size = std::hypot(fs * cur.c, fs * cur.d);
    const double space = font->SpaceWidth() * std::fabs(fs) * std::fabs(th) * std::hypot(cur.a, cur.b);
    for (uint32_t code : m_codes) {
        const double w0 = font->Width(code);
        // With a width of 0.5, size 12, character spacing 0.2 and scale 1 the advance is 6.2,
        // while the glyph's own extent below stays 6. The layout thus gets the spacing as a gap.
        double tx = (w0 * fs + m_gs.CharSpace) * th;
        // Word spacing applies to the single-byte code 32 only; in a two-byte font that code need
        // not be a space.
        if (code == 32 && !font->TwoByte())
            tx += m_gs.WordSpace * th;
        TPdfGlyph g;
        g.Text = font->Text(code);
        // The rise shifts the origin along the text's own vertical axis, so it also holds for
        // rotated text.
        g.X = m_gs.Rise * cur.c + cur.e;
        g.Y = m_gs.Rise * cur.d + cur.f;
        // The glyph's own extent; character and word spacing are gaps after it.
        const double extent = w0 * fs * th;
        g.DX = extent * cur.a;
        g.DY = extent * cur.b;
        g.Size = size;
        g.Space = space;
        g.FontName = m_gs.FontName;
        g.FontSize = fs;
        Emit(std::move(g));
        Advance(tx);
        // The same step as Advance, made on the product with Ctm. Moving both by tx keeps cur
        // equal to m_tm.Times(m_gs.Ctm) without multiplying again for each glyph.
        cur.e += tx * cur.a;
        cur.f += tx * cur.b;
    }
}

// Goes through the spans from the outermost inwards and stops at the first with actual text. An
// inner span with its own text then sees no glyph, and EndMarked emits nothing for it.
void TPdfContentText::Emit(TPdfGlyph g)
{
    for (TMarked &m : m_marked)
        if (m.Actual) {
            // The glyph is replaced by the actual text of the outermost span that has one.
            if (!m.Seen) {
                m.Seen = true;
                m.First = g;
            }
            m.EndX = g.X + g.DX;
            m.EndY = g.Y + g.DY;
            return;
        }
    m_layout.Add(g);
}

// Draws the XObject with this name: an image is only noted, a form is run as a nested stream.
// Afterwards the graphics state and text matrices are as they were before.
void TPdfContentText::DrawForm(const QByteArray &name, const TPdfValue &resources, int depth)
{
    if (!m_resolver || depth >= kMaxFormDepth || m_formsDrawn >= kMaxFormsPerPage)
        return;
    Names(resources);
    const TPdfValue entry = m_names->Forms.value(name);
    if (!entry.IsRef())
        return;
    const int number = entry.RefNumber();
    // Looks through all the forms now open, so a cycle through several forms is caught as well as
    // a direct one.
    for (int n : m_formStack)
        if (n == number)
            return; // a form that draws itself
    const TPdfValue form = m_resolver->Object(number);
    const QByteArray subtype = m_resolver->Get(form, "Subtype").Bytes();
    if (subtype == "Image") {
        // Kept for the page's reader: a scanned page is an image and nothing else.
        if (int(m_images.size() + m_inlineImages.size()) < kMaxImagesPerPage &&
            std::find(m_images.begin(), m_images.end(), number) == m_images.end()) {
            // The two lists grow together: the placement at an index belongs to the image at the
            // same index.
            m_images.push_back(number);
            m_imagePlacements.push_back(m_gs.Ctm);
        }
        return;
    }
    if (subtype != "Form")
        return;
    // Counts every form run, nested ones included, and is never lowered. The depth limit alone
    // would not stop forms that each draw many others.
    ++m_formsDrawn;
    TScanBudgetScope::ChargeEntry();
    const QByteArray content = m_resolver->Stream(number);
    TPdfValue own = m_resolver->Get(form, "Resources");
    // A form without resources of its own uses those of the stream that draws it.
    if (!own.IsDict())
        own = resources;
    const TState saved = m_gs;
    const TPdfMatrix tm = m_tm, tlm = m_tlm;
    const TPdfValue matrix = m_resolver->Get(form, "Matrix");
    if (matrix.IsArray() && matrix.Size() == 6) {
        std::vector<TPdfValue> ops;
        // The six elements may themselves be references, so each is resolved before MatrixOf reads
        // it as a number.
        for (int i = 0; i < 6; ++i)
            ops.push_back(m_resolver->Resolve(matrix.At(i)));
        m_gs.Ctm = MatrixOf(ops).Times(m_gs.Ctm);
    }
    const size_t savedDepth = m_saved.size();
    m_formStack.push_back(number);
    Execute(content, own, depth + 1);
    m_formStack.pop_back();
    // Drops the states the form saved with q and did not restore; qMin keeps resize from ever
    // lengthening the stack.
    m_saved.resize(qMin(m_saved.size(), savedDepth));
    m_gs = saved;
    m_tm = tm;
    m_tlm = tlm;
}

} // namespace qv
