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

// The entries of the line-break list and the replacement list, as loaded (for tests).
QStringList LineBreakTags();
QList<QPair<QString, QString>> ReplacementTags();

// A stream read as text (byte-order mark, else the ANSI code page; a NUL is kept) and given
// back as its lines, each followed by CR LF: the text a markup handler strips.
QString ReadStreamAsLineText(QIODevice &Stream);

} // namespace qv
