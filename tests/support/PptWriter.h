#pragma once
// A small writer of PowerPoint 97-2003 record streams for tests: records and containers, and a
// whole presentation (document with its slide lists, slides with their drawings, notes pages,
// persist directory, the user's edits and the "Current User" stream) laid out the way the
// format describes, so tests can build the cases a real program seldom writes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qvtest {

inline QByteArray PptU16(uint16_t v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}
inline QByteArray PptU32(uint32_t v)
{
    return PptU16(uint16_t(v & 0xFFFF)) + PptU16(uint16_t(v >> 16));
}

// One record: version and instance, type, length, body.
inline QByteArray PptRecord(uint16_t type, const QByteArray &body, uint16_t instance = 0,
                            uint16_t version = 0)
{
    return PptU16(uint16_t((instance << 4) | (version & 0xF))) + PptU16(type) +
           PptU32(uint32_t(body.size())) + body;
}
inline QByteArray PptContainer(uint16_t type, const QList<QByteArray> &children, uint16_t instance = 0)
{
    QByteArray body;
    for (const QByteArray &c : children)
        body += c;
    return PptRecord(type, body, instance, 0xF);
}
inline QByteArray PptTextChars(const QString &text)
{
    QByteArray b;
    for (QChar c : text)
        b += PptU16(c.unicode());
    return PptRecord(0x0FA0, b);
}
inline QByteArray PptTextBytes(const QByteArray &latin1)
{
    return PptRecord(0x0FA8, latin1);
}
inline QByteArray PptCString(const QString &text, uint16_t instance)
{
    QByteArray b;
    for (QChar c : text)
        b += PptU16(c.unicode());
    return PptRecord(0x0FBA, b, instance);
}
// A shape of a drawing whose text box holds these records (a text atom, a reference to a
// placeholder text of the slide list).
inline QByteArray PptShape(const QByteArray &textRecords)
{
    return PptContainer(0xF004, {PptContainer(0xF00D, {PptRecord(0x0F9F, PptU32(4)) + textRecords})});
}
inline QByteArray PptOutlineRef(uint32_t index)
{
    return PptRecord(0x0F9E, PptU32(index));
}
inline QByteArray PptDrawing(const QList<QByteArray> &shapes)
{
    return PptContainer(0x040C, {PptContainer(0xF002, {PptContainer(0xF003, shapes)})});
}

struct PptSlide {
    QList<QByteArray> shapes; // the drawing's shapes (PptShape)
    QStringList outline;      // placeholder texts kept in the slide list
    QString notes;            // empty: no notes page
    QList<QByteArray> extra;  // further records of the slide container (comments, ...)
};

struct PptFile {
    QByteArray document;    // the "PowerPoint Document" stream
    QByteArray currentUser; // the "Current User" stream
};

// Slides get the persist ids 2.., notes pages the ids after them; the document is id 1.
// reverseStream writes the slides into the stream last first (the slide list keeps their order).
inline PptFile BuildPpt(const QList<PptSlide> &slides, bool reverseStream = false)
{
    const int n = int(slides.size());
    QList<QByteArray> slideList, notesList;
    for (int i = 0; i < n; ++i) {
        slideList << PptRecord(0x03F3, PptU32(2 + i) + PptU32(0) +
                                           PptU32(uint32_t(slides[i].outline.size())) + PptU32(256 + i) +
                                           PptU32(0));
        for (const QString &t : slides[i].outline)
            slideList << PptTextChars(t);
        if (!slides[i].notes.isEmpty())
            notesList << PptRecord(0x03F3,
                                   PptU32(2 + n + i) + PptU32(0) + PptU32(0) + PptU32(512 + i) + PptU32(0));
    }
    PptFile f;
    f.document =
        PptContainer(0x03E8, {PptRecord(0x03E9, QByteArray(40, '\0'), 0, 1),
                              PptContainer(0x0FF0, slideList, 0), PptContainer(0x0FF0, notesList, 2)});
    QList<uint32_t> offsets(1 + 2 * n, 0);
    QList<QByteArray> slideRecords(n);
    for (int i = 0; i < n; ++i) {
        const uint32_t notesId = slides[i].notes.isEmpty() ? 0 : uint32_t(512 + i);
        const QByteArray atom =
            PptU32(0) + QByteArray(8, '\0') + PptU32(0x80000000) + PptU32(notesId) + PptU16(0) + PptU16(0);
        slideRecords[i] = PptContainer(
            0x03EE,
            QList<QByteArray>{PptRecord(0x03EF, atom, 0, 2), PptDrawing(slides[i].shapes)} + slides[i].extra);
    }
    for (int k = 0; k < n; ++k) {
        const int i = reverseStream ? n - 1 - k : k;
        offsets[1 + i] = uint32_t(f.document.size());
        f.document += slideRecords[i];
    }
    for (int i = 0; i < n; ++i) {
        if (slides[i].notes.isEmpty())
            continue;
        offsets[1 + n + i] = uint32_t(f.document.size());
        f.document += PptContainer(0x03F0, {PptRecord(0x03F1, PptU32(256 + i) + PptU32(0), 0, 1),
                                            PptDrawing({PptShape(PptTextChars(slides[i].notes))})});
    }
    QByteArray dir = PptU32(1u | (uint32_t(offsets.size()) << 20));
    for (uint32_t o : offsets)
        dir += PptU32(o);
    const uint32_t dirOffset = uint32_t(f.document.size());
    f.document += PptRecord(0x1772, dir);
    const uint32_t editOffset = uint32_t(f.document.size());
    f.document += PptRecord(0x0FF5, PptU32(256) + PptU16(0) + QByteArray(1, '\0') + QByteArray(1, '\3') +
                                        PptU32(0) + PptU32(dirOffset) + PptU32(1) +
                                        PptU32(uint32_t(offsets.size())) + PptU16(1) + PptU16(0));
    f.currentUser =
        PptRecord(0x0FF6, PptU32(0x14) + PptU32(0xE391C05F) + PptU32(editOffset) + PptU16(0) +
                              PptU16(0x03F4) + QByteArray(1, '\3') + QByteArray(1, '\0') + PptU16(0));
    return f;
}

// Saves an edit on top of a presentation: slide `index` (0-based) replaced by `slide`, written
// after the old stream with a persist directory of its own and an edit that leads back to the
// previous one.
inline void AppendSlideEdit(PptFile &f, int index, const QByteArray &slideContainer)
{
    const uint32_t previousEdit =
        uint32_t(f.currentUser.size() >= 20
                     ? (uint8_t(f.currentUser[16]) | (uint8_t(f.currentUser[17]) << 8) |
                        (uint8_t(f.currentUser[18]) << 16) | (uint32_t(uint8_t(f.currentUser[19])) << 24))
                     : 0);
    const uint32_t slideOffset = uint32_t(f.document.size());
    f.document += slideContainer;
    const uint32_t dirOffset = uint32_t(f.document.size());
    f.document += PptRecord(0x1772, PptU32(uint32_t(2 + index) | (1u << 20)) + PptU32(slideOffset));
    const uint32_t editOffset = uint32_t(f.document.size());
    f.document += PptRecord(0x0FF5, PptU32(256) + PptU16(0) + QByteArray(1, '\0') + QByteArray(1, '\3') +
                                        PptU32(previousEdit) + PptU32(dirOffset) + PptU32(1) + PptU32(100) +
                                        PptU16(1) + PptU16(0));
    f.currentUser = f.currentUser.left(16) + PptU32(editOffset) + f.currentUser.mid(20);
}

} // namespace qvtest
