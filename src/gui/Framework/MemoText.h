#pragma once
// A note's lines as a multi-line box shows them, and back.

#include <QString>
#include <QStringList>

namespace qv {

// The lines joined by line breaks (a CR LF kept inside a line becomes a line break too).
QString NoteText(const QStringList &lines);
// The box's text as lines; none for an empty text.
QStringList NoteLines(const QString &text);

} // namespace qv
