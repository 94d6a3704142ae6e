#pragma once
// The fonts of a PDF document as the text reader needs them: encoding, differences, ToUnicode
// map and the embedded font data, and the conversions of shown bytes into text.

#include "core/Documents/PdfCodeIntervals.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class TSMPDFObjectSource;

class TSMPDFFont {
public:
    QByteArray FontName; // the resource name with its slash, such as /F1
    QByteArray Content;  // the font object's text
    QByteArray Encoding; // the /Encoding value, or the /BaseEncoding of an encoding dictionary
    QByteArray DescendantFonts;
    QByteArray FontDescriptor;
    QByteArray FontFile, FontFile2, FontFile3;
    QByteArray CIDToGIDMap;
    QByteArray CIDSystemInfo;
    bool Identity = false;

    const QByteArray &CMap() const { return m_cmap; }
    void SetCMap(const QByteArray &cmap);
    const QByteArray &Differencies() const { return m_differencies; }
    void SetDifferencies(const QByteArray &differencies);
    bool HasDifferencies() const { return !m_groups.empty(); }

    // The decoded embedded font data; read on first use through the loader.
    const QByteArray &CID();
    void SetCID(const QByteArray &cid);
    void SetCIDLoader(std::function<QByteArray()> loader) { m_cidLoader = std::move(loader); }

    // Codes (two bytes big-endian with IsUnicode, else one byte) through the ToUnicode map.
    QString ConvertCMap(bool IsUnicode, bool AddSpace, const QByteArray &AValue) const;
    // The text the ToUnicode map gives one code; false when no range or line holds it.
    bool CMapLookup(uint32_t code, QString &text) const;
    // Codes through the embedded font data (two bytes when Identity, else one).
    QString ConvertCID(bool AddSpace, const QByteArray &AValue);
    // Characters whose code a difference group names replaced by that glyph's text.
    QString ConvertDifferencies(const QString &AValue) const;
    // The glyph text of a difference group for code; none (null) when no group has it.
    QString DifferenceText(int code) const;

private:
    struct TRange {
        uint32_t Low, High;
        bool HasStart;
        QString Start;              // the destination of Low
        std::vector<QString> Array; // destinations one by one
    };
    struct TGroup {
        int Start = 0;
        std::vector<QString> Names;
    };
    QByteArray m_cmap;
    QByteArray m_differencies;
    std::vector<TRange> m_ranges;
    // Which range a code falls in, built on the first conversion.
    mutable TCodeIntervals m_rangeIndex;
    mutable bool m_rangeIndexBuilt = false;
    QHash<uint32_t, QString> m_chars1, m_chars2; // by two-digit and four-digit sources
    std::vector<TGroup> m_groups;
    TCodeIntervals m_groupIndex;
    QByteArray m_cid;
    bool m_cidLoaded = false;
    std::function<QByteArray()> m_cidLoader;
};

class TSMPDFFonts {
public:
    int Count() const { return int(m_items.size()); }
    // Adds a font of this resource name (its FontName).
    TSMPDFFont *AddItem(const QByteArray &name);
    TSMPDFFont *GetItem(int i) const { return i >= 0 && i < Count() ? m_items[size_t(i)].get() : nullptr; }
    // The first font whose name equals name without regard to case.
    TSMPDFFont *FindFontByName(const QByteArray &name) const;
    void Clear()
    {
        m_items.clear();
        m_byName.clear();
    }

    // Reads the name and reference pairs of a page's font dictionary; names already known
    // are passed over. Fonts, maps or streams that cannot be read leave their fields empty.
    void ReadFonts(const QByteArray &fontDictionary, TSMPDFObjectSource &source);

private:
    std::vector<std::unique_ptr<TSMPDFFont>> m_items;
    QHash<QByteArray, TSMPDFFont *> m_byName; // by lower-case name, the first font of a name
};

// The text of a UTF-16BE byte string (a code unit per two bytes; an odd last byte is dropped).
QString Utf16BEToString(const QByteArray &bytes);

} // namespace qv
