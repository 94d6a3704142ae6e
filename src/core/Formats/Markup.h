#pragma once
// Markup reduced to its visible text.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace qv {

// The plain text of markup. The walk starts at the first occurrence of StartMarker in Text
// (case-sensitive), or at the first character when the marker is empty or does not occur.
// A "<" that has a ">" before the next "<" opens a tag, which is dropped: a tag on the
// line-break list (compared lower-cased) or any other "br" tag ("<br/>", "<br class=x>")
// writes CR LF when something has been written already and the input character before the "<"
// is no line break; a tag on the replacement list (names compared without regard to case)
// writes its value; the start or end tag of a block element (p, div, li, h1 to h6, tr, td, th,
// blockquote, pre and the like) ends the line in progress, if any. A "<" without such a ">" is
// dropped alone. Of the other characters the first three are always written; after that a CR
// or LF is written only when the last written character is none, and tabs are dropped. The
// tag lists are compiled in and loaded once, on first use.
QString StripTags(QStringView StartMarker, QStringView Text);

// StripTags over a text that arrives in pieces: the text written for the pieces fed so far is
// the text StripTags writes for them joined. A tag still open at the end of a piece waits for
// the next (up to kMaxMarkupWaitUnits, beyond which its "<" counts as having no ">"), and so
// does the text before the start marker until the marker is seen (as long: beyond it the walk
// starts at the first character, as when there is no marker).
inline constexpr qsizetype kMaxMarkupWaitUnits = 8 * 1024 * 1024;
class TTagStripper {
public:
    explicit TTagStripper(QStringView StartMarker);
    void Feed(QStringView Text);
    // The end of the text: what waits is written.
    void Finish();
    // What was written since the last call, up to its last line break (all of it after
    // Finish; all of it too when more than kMaxMarkupWaitUnits wait without a line break).
    QString TakeLines();

private:
    void Run(bool Last);
    QString m_marker;
    bool m_started = false;
    bool m_finished = false;
    QString m_input; // fed, not yet walked
    QString m_out;   // written: the last three characters handed out stay for the rules
    qsizetype m_handed = 0;
    QChar m_before; // the input character before m_input
    bool m_anyBefore = false;
};

// A text's lines, each followed by CR LF (a NUL is kept).
QString LinesWithBreaks(QStringView Text);

// The entries of the line-break list and the replacement list, as loaded (for tests).
QStringList LineBreakTags();
QList<QPair<QString, QString>> ReplacementTags();

// A stream read as text (byte-order mark, else the ANSI code page; a NUL is kept) and given
// back as its lines, each followed by CR LF: the text a markup handler strips.
QString ReadStreamAsLineText(QIODevice &Stream);

} // namespace qv
