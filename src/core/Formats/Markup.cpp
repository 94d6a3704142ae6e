#include "core/Formats/Markup.h"

#include "core/Common/Errors.h"
#include "core/Formats/TextLines.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>

#include <mutex>

// The compiled-in resources of a static library must be initialised by name, outside any
// namespace; calling this also keeps them from being dropped by the linker.
static void InitTagListResources()
{
    Q_INIT_RESOURCE(taglists);
}

namespace qv {

namespace {

struct TagLists {
    QStringList lineBreakOrder;
    QSet<QString> lineBreak; // lower-cased
    QList<QPair<QString, QString>> replacementOrder;
    QHash<QString, QString> replacement; // lower-cased name -> value; the first line wins
    qsizetype longestName = 0;
};

// A resource's lines: UTF-8 (its byte-order mark dropped), split at CR LF; empty lines skipped.
QStringList ResourceLines(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw EDocumentError(QStringLiteral("Tag list resource missing: ") + name);
    QStringList out;
    for (const QString &line : SplitLines(DecodeText(f.readAll())))
        if (!line.isEmpty())
            out.append(line);
    return out;
}

const TagLists &Lists()
{
    static std::once_flag once;
    static TagLists lists;
    std::call_once(once, [] {
        InitTagListResources();
        TagLists l;
        for (const QString &line : ResourceLines(QStringLiteral(":/taglists/nextlinelist"))) {
            l.lineBreakOrder.append(line);
            l.lineBreak.insert(line.toLower());
            l.longestName = qMax(l.longestName, line.size());
        }
        for (const QString &line : ResourceLines(QStringLiteral(":/taglists/list"))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue; // a line without "=" names nothing
            const QString name = line.left(eq);
            const QString value = line.mid(eq + 1);
            l.replacementOrder.append({name, value});
            const QString key = name.toLower();
            if (!l.replacement.contains(key))
                l.replacement.insert(key, value);
            l.longestName = qMax(l.longestName, name.size());
        }
        lists = std::move(l);
    });
    return lists;
}

inline bool IsBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The element name of a tag's text ("p" of "/P class=x", "br" of "br/"), lower-cased; empty
// when it is longer than any block element's name.
QString TagName(QStringView raw)
{
    qsizetype i = 0;
    if (i < raw.size() && raw[i] == u'/')
        ++i;
    const qsizetype start = i;
    while (i < raw.size() && raw[i] != u' ' && raw[i] != u'/' && raw[i] != u'\t' && raw[i] != u'\r' &&
           raw[i] != u'\n')
        ++i;
    if (i - start > 10)
        return QString();
    return raw.sliced(start, i - start).toString().toLower();
}

// Elements that stand as blocks of their own: their start and end tags end a line.
bool IsBlockElement(const QString &name)
{
    static const QSet<QString> kBlocks = {
        QStringLiteral("p"),          QStringLiteral("div"),        QStringLiteral("li"),
        QStringLiteral("ul"),         QStringLiteral("ol"),         QStringLiteral("dl"),
        QStringLiteral("dt"),         QStringLiteral("dd"),         QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),         QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),         QStringLiteral("tr"),
        QStringLiteral("td"),         QStringLiteral("th"),         QStringLiteral("table"),
        QStringLiteral("thead"),      QStringLiteral("tbody"),      QStringLiteral("tfoot"),
        QStringLiteral("caption"),    QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("address"),    QStringLiteral("article"),    QStringLiteral("aside"),
        QStringLiteral("section"),    QStringLiteral("header"),     QStringLiteral("footer"),
        QStringLiteral("nav"),        QStringLiteral("main"),       QStringLiteral("figure"),
        QStringLiteral("figcaption"), QStringLiteral("form"),       QStringLiteral("fieldset"),
        QStringLiteral("legend"),     QStringLiteral("hr"),         QStringLiteral("option"),
        QStringLiteral("details"),    QStringLiteral("summary"),    QStringLiteral("center"),
        QStringLiteral("hgroup"),     QStringLiteral("menu"),
    };
    return kBlocks.contains(name);
}

} // namespace

QStringList LineBreakTags()
{
    return Lists().lineBreakOrder;
}

QList<QPair<QString, QString>> ReplacementTags()
{
    return Lists().replacementOrder;
}

QString StripTags(QStringView StartMarker, QStringView Text)
{
    TTagStripper stripper(StartMarker);
    stripper.Feed(Text);
    stripper.Finish();
    return stripper.TakeLines();
}

TTagStripper::TTagStripper(QStringView StartMarker) : m_marker(StartMarker.toString()) {}

void TTagStripper::Feed(QStringView Text)
{
    m_input.append(Text);
    Run(false);
}

void TTagStripper::Finish()
{
    m_finished = true;
    Run(true);
}

QString TTagStripper::TakeLines()
{
    qsizetype end = m_out.size();
    if (!m_finished) {
        // Up to the last line break written; a CR at the very end waits, an LF may follow it.
        end = m_handed;
        for (qsizetype i = m_out.size() - 1; i >= m_handed; --i) {
            if (IsBreak(m_out[i]) && !(m_out[i] == u'\r' && i + 1 == m_out.size())) {
                end = i + 1;
                break;
            }
        }
        // A line that never ends (markup written on one line) is handed out in pieces, as a
        // text reader cuts a line that long: what waits stays bounded.
        if (end == m_handed && m_out.size() - m_handed > kMaxMarkupWaitUnits)
            end = m_out.size();
    }
    QString taken = m_out.mid(m_handed, end - m_handed);
    m_handed = end;
    // The last three characters written decide what comes next: they stay.
    const qsizetype drop = qMin(m_handed, m_out.size() - 3);
    if (drop > 0) {
        m_out.remove(0, drop);
        m_handed -= drop;
    }
    return taken;
}

void TTagStripper::Run(bool Last)
{
    const TagLists &lists = Lists();
    if (!m_started) {
        qsizetype at = m_marker.isEmpty() ? 0 : m_input.indexOf(m_marker);
        if (at < 0) {
            if (!Last && m_input.size() < kMaxMarkupWaitUnits)
                return; // the marker may still come
            at = 0;
        }
        if (at > 0) {
            m_before = m_input[at - 1];
            m_anyBefore = true;
            m_input.remove(0, at);
        }
        m_started = true;
    }
    const QStringView Text(m_input);
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const QChar *t = Text.data();
    QString &out = m_out;
    // The input character before position k, across blocks.
    const auto breakBefore = [&](qsizetype k) { return k > 0 ? IsBreak(t[k - 1]) : IsBreak(m_before); };
    const auto anyBefore = [&](qsizetype k) { return k > 0 || m_anyBefore; };
    while (i < n) {
        const QChar c = t[i];
        if (c == u'<') {
            // The closing ">", unless another "<" or the end comes first.
            qsizetype j = i + 1;
            while (j < n && t[j] != u'>' && t[j] != u'<')
                ++j;
            if (j == n && !Last && n - i < kMaxMarkupWaitUnits)
                break; // the tag may close in the next block
            if (j < n && t[j] == u'>') {
                const QStringView raw = Text.sliced(i + 1, j - i - 1);
                // Lower-casing never shortens a text, so a tag longer than every name is on
                // neither list.
                bool listed = false;
                if (raw.size() <= lists.longestName) {
                    const QString tag = raw.toString().toLower();
                    if (lists.lineBreak.contains(tag)) {
                        listed = true;
                        if (!out.isEmpty() && anyBefore(i) && !breakBefore(i))
                            out.append(QLatin1String("\r\n"));
                    } else {
                        const auto it = lists.replacement.constFind(tag);
                        if (it != lists.replacement.constEnd()) {
                            listed = true;
                            out.append(*it);
                        }
                    }
                }
                if (!listed) {
                    const QString name = TagName(raw);
                    if (name == QLatin1String("br") && !raw.startsWith(u'/')) {
                        // A line break written with attributes or as an empty element.
                        if (!out.isEmpty() && anyBefore(i) && !breakBefore(i))
                            out.append(QLatin1String("\r\n"));
                    } else if (IsBlockElement(name)) {
                        // A block begins or ends: the line in progress ends, once.
                        if (!out.isEmpty() && !IsBreak(out.back()))
                            out.append(QLatin1String("\r\n"));
                    }
                }
                i = j + 1;
                continue;
            }
            ++i; // a lone "<" is dropped
            continue;
        }
        const qsizetype w = out.size();
        if (w < 3) {
            out.append(c);
        } else if (IsBreak(c)) {
            // A run of breaks is one; a short line still ends.
            if (!IsBreak(out[w - 1]))
                out.append(c);
        } else if (c != u'\t') {
            out.append(c);
        }
        ++i;
    }
    if (i > 0) {
        m_before = t[i - 1];
        m_anyBefore = true;
    }
    m_input.remove(0, i);
}

QString LinesWithBreaks(QStringView Text)
{
    QString out;
    out.reserve(Text.size() + Text.size() / 16 + 2);
    ForEachLineKeepingNul(Text, [&out](QStringView line) {
        out.append(line);
        out.append(QLatin1String("\r\n"));
    });
    return out;
}

QString ReadStreamAsLineText(QIODevice &Stream)
{
    return LinesWithBreaks(ReadStreamAsText(Stream));
}

} // namespace qv
