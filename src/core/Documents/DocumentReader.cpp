/*
 * Collects the text that document readers extract and turns it into strings, bytes or files. A
 * load runs from Execute to LoadFromFile, or from LoadFromOLEStream through
 * LoadFromContainerStream to LoadFromStream, which here empties the state of the previous load.
 * Text then arrives through AddText, which either cuts the list to a limit or, for the body,
 * counts characters until FlushText hands a block to the taker; AddStoryText files the rest by
 * story name. List items are charged to the scan budget as they are added, and FlushText gives
 * back the charge of each block.
 */
#include "core/Documents/DocumentReader.h"

#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

namespace qv {

// ---------------------------------------------------------------------------------------
// TWideStrings

int TWideStrings::Add(const QString &s)
{
    // A reader's text (a slide's, a chapter's) stays until the document is read: charged as it
    // is added.
    TScanBudgetScope::ChargeMemory(2 * qint64(s.size()) + kStringOverheadBytes);
    m_items.append(s);
    return int(m_items.size()) - 1;
}

void TWideStrings::Insert(int index, const QString &s)
{
    if (index < 0 || index > Count())
        throw EWideStringsError(QStringLiteral("WideStrings index out of bounds"));
    // Charged only after the bounds check, so a refused insert costs nothing.
    TScanBudgetScope::ChargeMemory(2 * qint64(s.size()) + kStringOverheadBytes);
    m_items.insert(index, s);
}

QString TWideStrings::Get(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    return m_items.at(index);
}

int TWideStrings::IndexOf(const QString &s) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items.at(i) == s)
            return i;
    }
    return -1;
}

int TWideStrings::IndexOfIgnoreCase(const QString &s) const
{
    for (int i = 0; i < Count(); ++i) {
        if (WideCompareText(m_items.at(i), s) == 0)
            return i;
    }
    return -1;
}

int TWideStrings::WideCompareText(const QString &s1, const QString &s2)
{
    const QString a = s1.toCaseFolded();
    const QString b = s2.toCaseFolded();
    const int r = QString::localeAwareCompare(a, b);
    if (r != 0)
        return r;
    // Collation may call different strings equal (ignorable characters); only strings
    // that are the same once case is folded count as equal.
    return QString::compare(a, b, Qt::CaseSensitive);
}

QString TWideStrings::Text() const
{
    // Two characters per item for its CR LF, so the one reservation fits exactly: the items "ab"
    // and "" need 4 + 2 = 6. An empty item still yields a line.
    qsizetype total = 0;
    for (const QString &s : m_items)
        total += s.size() + 2;
    QString out;
    out.reserve(total);
    for (const QString &s : m_items) {
        out += s;
        out += QLatin1String("\r\n");
    }
    return out;
}

QByteArray TWideStrings::SaveToBytes() const
{
    const QString text = WideText();
    if (!SaveUnicode)
        return EncodeAnsi(text);
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    out.append('\xFF').append('\xFE');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Low byte first, as the FF FE mark announces: U+20AC is written as AC 20. Surrogate pairs
        // go out as their two code units in turn.
        out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return out;
}

void TWideStrings::SaveToStream(QIODevice &stream) const
{
    const QByteArray bytes = SaveToBytes();
    // A short write counts as a failure just like -1 does.
    if (stream.write(bytes) != bytes.size())
        throw EDocumentError(QStringLiteral("Stream write error"));
}

void TWideStrings::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an exception
    // from SaveToStream leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EDocumentError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
    SaveToStream(file);
    if (!file.commit())
        throw EDocumentError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
}

// ---------------------------------------------------------------------------------------
// TMSWBaseDocument

TMSWBaseDocument::TMSWBaseDocument() : m_text(std::make_unique<TWideStrings>()) {}

TMSWBaseDocument::~TMSWBaseDocument()
{
    // The list goes first, which is why ClearDocument tests m_text for null.
    m_text.reset();
    TMSWBaseDocument::ClearDocument();
}

void TMSWBaseDocument::ClearDocument()
{
    if (m_text)
        m_text->Clear();
    IsCancelExtract = false;
    // The count must match the emptied Text. The taker and its block size are kept, so they can be
    // set before a load that starts by clearing.
    m_heldChars = 0;
    m_stories.clear();
    m_incomplete.clear();
}

void TMSWBaseDocument::AddStoryText(const QString &Story, const QString &aText)
{
    // Names are matched exactly, case included; a new name goes to the end, which keeps the
    // stories in order of their first text.
    for (TDocumentStory &s : m_stories) {
        if (s.Name == Story) {
            s.Text.Add(aText);
            return;
        }
    }
    m_stories.push_back(TDocumentStory{Story, {}});
    m_stories.back().Text.Add(aText);
}

void TMSWBaseDocument::AddText(const QString &aText, TWideStrings &list)
{
    list.Add(aText);
    if (MaxTextLength > 0) {
        IsCancelExtract = true;
        // The limit applies to the joined text, line ends included: with a limit of 5, "abc" and
        // "def" become the single item "abc" plus CR LF.
        const QString cut = list.Text().left(MaxTextLength);
        list.Clear();
        list.Add(cut);
        return;
    }
    // Only the body list is handed on in blocks; other lists passed in here stay whole. With a
    // limit set this point is not reached, as the cut needs the text so far.
    if (&list == m_text.get() && m_onTextBlock && TakesTextInBlocks()) {
        m_heldChars += aText.size() + 2;
        if (m_heldChars >= m_blockChars)
            FlushText();
    }
}

void TMSWBaseDocument::SetTextTaker(TTextBlockEvent OnBlock, qint64 BlockChars)
{
    m_onTextBlock = std::move(OnBlock);
    // Zero or less becomes 1, and since an item counts at least 2, each one is then a block of its
    // own.
    m_blockChars = qMax<qint64>(1, BlockChars);
    m_heldChars = 0;
}

void TMSWBaseDocument::FlushText()
{
    m_heldChars = 0;
    if (!m_onTextBlock || !m_text || m_text->Count() == 0)
        return;
    // The taker gets a reference to the live list, which is emptied right after, so it must copy
    // what it wants to keep.
    m_onTextBlock(*m_text);
    // What the items took was charged as they were added (TWideStrings::Add): it is free again.
    qint64 bytes = 0;
    for (const QString &item : m_text->Items())
        bytes += 2 * qint64(item.size()) + kStringOverheadBytes;
    // The sizes had to be summed before this, by the same formula as in Add, or the amount
    // released would differ from the amount charged.
    m_text->Clear();
    TScanBudgetScope::ReleaseMemory(bytes);
}

void TMSWBaseDocument::LoadFromContainerStream(QIODevice &stream)
{
    LoadFromStream(stream);
}

void TMSWBaseDocument::LoadFromStream(QIODevice &)
{
    ClearDocument();
}

void TMSWBaseDocument::LoadFromOLEStream(QIODevice &stream)
{
    const qint64 start = stream.pos();
    const QByteArray head = stream.read(12);
    // Goes back to where the stream stood, not to 0, as the document may begin further in. After
    // "BDOC" all 12 bytes stay skipped; an empty read has nothing to go back over.
    if (!head.startsWith("BDOC") && !head.isEmpty())
        stream.seek(start);
    LoadFromContainerStream(stream);
}

void TMSWBaseDocument::LoadFromFile(const QString &aFileName)
{
    const QFileInfo info(aFileName);
    if (aFileName.isEmpty() || !info.exists() || info.isDir())
        throw EFileNotFoundError(QStringLiteral("File %1 is not found.").arg(aFileName));
}

void TMSWBaseDocument::Execute()
{
    if (OnBeforeExecute)
        OnBeforeExecute(this);
    // If the load throws, OnAfterExecute is not called.
    LoadFromFile(FileName);
    if (OnAfterExecute)
        OnAfterExecute(this);
}

QString TMSWBaseDocument::RtfTimeStamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    QString s = QStringLiteral("yr%1\\mo%2\\dy%3").arg(d.year()).arg(d.month()).arg(d.day());
    // Seconds and milliseconds count in the test but are not written: 00:00:30 gives "\hr0\min0".
    // The result has no leading backslash; GetTextPrologue supplies it after "\creatim".
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0 || t.msec() != 0)
        s += QStringLiteral("\\hr%1\\min%2").arg(t.hour()).arg(t.minute());
    return s;
}

QString TMSWBaseDocument::GetTextPrologue()
{
    const QString crlf = QStringLiteral("\r\n");
    const QString acp = QString::number(AnsiCodePage());
    const QString name = QString::fromUtf16(kGeneratorName);
    QString text;
    switch (TextFormating) {
    case tfPlainText:
        break;
    case tfRTF:
        // The first brace stays open for the document's text and is closed by GetTextEpilogue, so
        // the two must be used with the same TextFormating.
        text = QStringLiteral("{\\rtf1\\ansi\\ansicpg") + acp + QStringLiteral("\\uc1") + crlf +
               QStringLiteral("{\\*\\generator ") + name + QStringLiteral(";}") +
               QStringLiteral("{\\info{\\operator ") + QString::fromUtf16(kOperatorName) +
               QStringLiteral("}") + QStringLiteral("{\\*\\company ") + QString::fromUtf16(kCompanyName) +
               QStringLiteral("}") + QStringLiteral("{\\creatim\\") +
               RtfTimeStamp(QDateTime::currentDateTime()) + QStringLiteral("}") +
               QStringLiteral("{\\title ") + name + QStringLiteral("}}") + crlf;
        break;
    case tfHTML:
        text = QStringLiteral("<html>") + crlf + QStringLiteral("<head>") + crlf +
               QStringLiteral("<meta http-equiv=\"Content-Type\"") + crlf +
               QStringLiteral("content=\"text/html; charset=windows-") + acp + QStringLiteral("\">") + crlf +
               QStringLiteral("<meta name=\"GENERATOR\" content=\"") + name + QStringLiteral("\">") + crlf +
               QStringLiteral("<title>") + name + QStringLiteral("</title>") + crlf +
               QStringLiteral("</head>") + crlf + crlf + QStringLiteral("<body bgcolor=\"#FFFFFF\">") + crlf;
        break;
    }
    // Called for plain text too, with an empty string the handler may fill.
    if (OnBeforeText)
        OnBeforeText(this, text);
    return text;
}

QString TMSWBaseDocument::GetTextEpilogue()
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    switch (TextFormating) {
    case tfPlainText:
        break;
    case tfRTF:
        text = crlf + QStringLiteral("}");
        break;
    case tfHTML:
        text = crlf + QStringLiteral("</body>") + crlf + QStringLiteral("</html>");
        break;
    }
    if (OnAfterText)
        OnAfterText(this, text);
    return text;
}

} // namespace qv
