/*
 * Collects glyphs in the order they are shown and turns them into lines of text with spaces put in
 * where gaps are wide. Add measures a glyph against the end of the previous one and either keeps
 * it on the line in progress or starts another. Spaces are decided in EndLine, when the gaps of
 * the whole line can be compared, so text is complete only after Lines has been called.
 */
#include "core/Documents/PdfTextLayout.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// An empty text is not blank: such a glyph adds nothing, but its gap can still part words.
bool IsSpaceText(const QString &t)
{
    for (QChar c : t)
        if (!c.isSpace())
            return false;
    return !t.isEmpty();
}

} // namespace

void TPdfTextLayout::Add(const TPdfGlyph &g)
{
    const double len = std::hypot(g.DX, g.DY);
    double dirX = m_dirX, dirY = m_dirY;
    // A glyph without advance has no direction of its own and keeps the previous one.
    if (len > 1e-9) {
        dirX = g.DX / len;
        dirY = g.DY / len;
    }
    const double size = g.Size > 0 ? g.Size : 1;
    bool newLine = !m_have;
    double along = 0;
    if (m_have) {
        const double dx = g.X - m_endX, dy = g.Y - m_endY;
        along = dx * dirX + dy * dirY;
        const double across = dirX * dy - dirY * dx;
        const double bigger = qMax(size, m_size);
        const double turn = dirX * m_dirX + dirY * m_dirY;
        // A turn of more than about 26 degrees, a baseline shift or a long jump back starts a
        // line. At size 10 after an advance of 5, a shift of 4 (a superscript) stays, while 7
        // across or 16 back does not.
        newLine = turn < 0.9 || std::fabs(across) > 0.6 * bigger || along < -(m_advance + bigger);
    }
    if (newLine || m_line.size() >= kMaxPlaced) {
        const bool continued = !newLine;
        EndLine();
        // Set after EndLine, which clears it.
        m_continued = continued;
    }
    if (newLine) {
        TPdfTextLine line;
        line.X = g.X;
        line.Y = g.Y;
        line.FontName = g.FontName;
        line.FontSize = g.FontSize;
        m_linesMemory.Charge(qint64(sizeof(TPdfTextLine)) + kStringOverheadBytes);
        m_lines.push_back(std::move(line));
        m_lastTextBytes = 0;
        along = 0;
    }
    TPlaced p;
    p.Text = g.Text;
    p.Gap = along;
    p.Size = size;
    p.Blank = IsSpaceText(g.Text);
    // At size 10 with a space of 2.5 the threshold is 1.25, held between 0.8 and 1.8.
    p.Threshold = qBound(0.08 * size, kSpaceFraction * (g.Space > 0 ? g.Space : 0.25 * size), 0.18 * size);
    m_lineMemory.Charge(qint64(sizeof(TPlaced)) + kStringOverheadBytes + 2 * qint64(p.Text.size()));
    m_line.push_back(std::move(p));
    m_have = true;
    m_endX = g.X + g.DX;
    m_endY = g.Y + g.DY;
    m_dirX = dirX;
    m_dirY = dirY;
    m_size = size;
    m_advance = len;
}

void TPdfTextLayout::EndLine()
{
    if (m_line.empty() || m_lines.empty()) {
        m_line.clear();
        m_lineMemory.Release();
        m_continued = false;
        return;
    }
    // The spacing every letter of the line has (a letter-spaced line): the median gap between
    // letters, when the line has enough of them; word gaps are measured above it.
    double base = 0;
    {
        std::vector<double> gaps;
        for (size_t i = 1; i < m_line.size(); ++i)
            if (!m_line[i].Blank && !m_line[i - 1].Blank && !m_line[i].Text.isEmpty())
                gaps.push_back(m_line[i].Gap);
        if (int(gaps.size()) >= kGapsForSpacing) {
            std::nth_element(gaps.begin(), gaps.begin() + qsizetype(gaps.size() / 2), gaps.end());
            const double median = gaps[gaps.size() / 2];
            // If letters stand 2 apart, a word gap must exceed 2 plus the threshold.
            base = qBound(0.0, median, 0.5 * m_line.back().Size);
        }
    }
    QString &t = m_lines.back().Text;
    bool pendingSpace = false;
    for (size_t i = 0; i < m_line.size(); ++i) {
        const TPlaced &p = m_line[i];
        if (p.Blank) {
            pendingSpace = true;
            continue;
        }
        // The first gap counts only in a continued part, where it follows a glyph already laid
        // out.
        if ((i > 0 || m_continued) && p.Gap > base + p.Threshold)
            pendingSpace = true;
        if (p.Text.isEmpty())
            continue;
        if (pendingSpace && !t.isEmpty() && !t.back().isSpace())
            t += u' ';
        pendingSpace = false;
        t += p.Text;
    }
    if (pendingSpace && !t.isEmpty() && !t.back().isSpace())
        t += u' '; // kept for the part that follows (a line's end drops it)
    const qint64 textBytes = 2 * qint64(t.size());
    m_line.clear();
    m_lineMemory.Release();
    // The text includes earlier parts of the line, so just its growth is charged.
    m_linesMemory.Charge(textBytes - m_lastTextBytes);
    m_lastTextBytes = textBytes;
    m_continued = false;
}

const std::vector<TPdfTextLine> &TPdfTextLayout::Lines()
{
    EndLine();
    return m_lines;
}

} // namespace qv
