/*
 * Converts between a list of lines and one text joined by line feeds.
 */
#include "gui/Framework/MemoText.h"

namespace qv {

QString NoteText(const QStringList &lines)
{
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QStringList NoteLines(const QString &text)
{
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

} // namespace qv
