#pragma once
// Glyphs placed on a page become lines of words: a word ends where the gap to the next glyph
// is wider than a fraction of the font's space, a line where the baseline moves.

#include "core/Scan/ScanBudget.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace qv {

// One shown glyph in page space: its origin on the baseline, its advance, the height of its em
// and the width of a space of its font (both in page space).
struct TPdfGlyph {
    QString Text;
    double X = 0, Y = 0;
    double DX = 0, DY = 0;
    double Size = 0;
    double Space = 0;
    QByteArray FontName;
    double FontSize = 0; // the size set with Tf
};

struct TPdfTextLine {
    QString Text;
    double X = 0, Y = 0; // the first glyph's origin
    QByteArray FontName;
    double FontSize = 0;
};

class TPdfTextLayout {
public:
    void Add(const TPdfGlyph &g);
    // The lines laid out (the line in progress ended first).
    const std::vector<TPdfTextLine> &Lines();
    // How much wider than this fraction of a space a gap must be to part two words.
    static constexpr double kSpaceFraction = 0.5;
    // Lines of at least this many gaps between letters measure their own letter spacing.
    static constexpr int kGapsForSpacing = 6;
    // A line longer than this many glyphs is laid out in parts of it.
    static constexpr size_t kMaxPlaced = 4096;

private:
    struct TPlaced {
        QString Text;
        double Gap = 0;       // from the end of the glyph before
        double Threshold = 0; // the gap that parts words here
        double Size = 0;
        bool Blank = false;
    };
    void EndLine();
    bool m_continued = false; // the glyphs held go on a line partly laid out already

    std::vector<TPdfTextLine> m_lines;
    std::vector<TPlaced> m_line; // the glyphs of the line in progress
    // What the glyphs of the line in progress and the lines laid out take, charged to the scan
    // budget while they are held (a page of millions of glyphs stays within its file's bound).
    TChargedMemory m_lineMemory, m_linesMemory;
    qint64 m_lastTextBytes = 0; // of the last line's text, charged so far
    bool m_have = false;
    double m_endX = 0, m_endY = 0; // where the previous glyph ends
    double m_dirX = 1, m_dirY = 0;
    double m_size = 0, m_advance = 0;
};

} // namespace qv
