#include "core/Spreadsheet/HeaderFooterText.h"

#include <QStringList>

namespace qv {

QString HeaderFooterVisibleText(QStringView codes)
{
    QStringList sections;
    QString current;
    auto endSection = [&] {
        if (!current.trimmed().isEmpty())
            sections << current.trimmed();
        current.clear();
    };
    const qsizetype n = codes.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = codes[i];
        if (c != QLatin1Char('&')) {
            // A line break inside a section is one on the page too.
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                endSection();
            else
                current.append(c);
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const QChar code = codes[i + 1];
        i += 2;
        switch (code.unicode()) {
        case '&':
            current.append(QLatin1Char('&'));
            break;
        case 'L':
        case 'C':
        case 'R':
            endSection();
            break;
        case '"': {
            // A font name and style, up to the closing quote.
            const qsizetype close = codes.indexOf(QLatin1Char('"'), i);
            i = close < 0 ? n : close + 1;
            break;
        }
        case 'K':
            // A colour: six hexadecimal digits, or a theme colour and its tint ("01+000").
            i = qMin(n, i + 6);
            break;
        default:
            if (code.isDigit()) {
                // A font size in points (at most 409): one to three digits.
                int size = code.digitValue();
                while (i < n && codes[i].isDigit() && size * 10 + codes[i].digitValue() <= 409) {
                    size = size * 10 + codes[i].digitValue();
                    ++i;
                }
            }
            // Anything else is a field (page, pages, date, time, file, path, sheet, picture)
            // or a switch of the style (bold, italic, underline, strike, super- and subscript,
            // outline, shadow): none shows text of the user's.
            break;
        }
    }
    endSection();
    return sections.join(QLatin1Char('\n'));
}

} // namespace qv
