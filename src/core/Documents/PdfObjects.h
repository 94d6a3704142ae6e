#pragma once
// PDF objects as values: a small parser of the object syntax (numbers, strings, names, arrays,
// dictionaries, references) over an object's text, and a resolver that follows references
// through the document. Depth and sizes are bounded; what cannot be read is a null value.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace qv {

class TSMPDFObjectSource;

class TPdfValue {
public:
    enum TKind { Null, Bool, Number, String, Name, Array, Dict, Ref };

    TPdfValue() = default;
    static TPdfValue MakeNumber(double v);
    static TPdfValue MakeBytes(TKind kind, QByteArray bytes);
    static TPdfValue MakeRef(int number);

    TKind Kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Null; }
    bool IsNumber() const { return m_kind == Number; }
    bool IsString() const { return m_kind == String; }
    bool IsName() const { return m_kind == Name; }
    bool IsArray() const { return m_kind == Array; }
    bool IsDict() const { return m_kind == Dict; }
    bool IsRef() const { return m_kind == Ref; }

    double AsNumber(double fallback = 0) const { return m_kind == Number ? m_number : fallback; }
    bool AsBool() const { return m_kind == Bool && m_number != 0; }
    // The bytes of a string, or a name without its slash.
    const QByteArray &Bytes() const { return m_bytes; }
    int RefNumber() const { return m_kind == Ref ? int(m_number) : 0; }

    // Arrays.
    int Size() const { return int(m_items.size()); }
    const TPdfValue &At(int i) const;
    // Dictionaries: the value of a key (the name without slash); null when absent.
    const TPdfValue &Get(QByteArrayView key) const;
    bool Has(QByteArrayView key) const;
    const std::vector<std::pair<QByteArray, TPdfValue>> &Entries() const { return m_entries; }

    // Building.
    void Append(TPdfValue v) { m_items.push_back(std::move(v)); }
    void Insert(QByteArray key, TPdfValue v) { m_entries.emplace_back(std::move(key), std::move(v)); }
    void SetKind(TKind k) { m_kind = k; }

private:
    TKind m_kind = Null;
    double m_number = 0;
    QByteArray m_bytes;
    std::vector<TPdfValue> m_items;
    std::vector<std::pair<QByteArray, TPdfValue>> m_entries;
};

namespace pdf {

// Parses the value that starts at pos in text (past white space and comments) and moves pos
// after it. Depth of nesting and the number of items are bounded.
TPdfValue ParseValue(QByteArrayView text, qsizetype &pos, int depth = 0);
// The value of an indirect object's text ("N G obj VALUE ... endobj"); the whole text parsed
// when it has no header.
TPdfValue ParseObjectText(QByteArrayView objectText);
// A text string of the document (UTF-16BE with its mark, UTF-8 with its mark, else
// PDFDocEncoding).
QString TextString(const QByteArray &bytes);

} // namespace pdf

// Follows references through the document; the decoded stream of an object by number.
class TPdfResolver {
public:
    explicit TPdfResolver(TSMPDFObjectSource *source) : m_source(source) {}
    // The value itself, or the object a reference names (references of references followed a
    // few times); null when missing.
    TPdfValue Resolve(const TPdfValue &v);
    TPdfValue Object(int number);
    // The decoded stream of object number (empty when it has none or cannot be read).
    QByteArray Stream(int number);
    // The stream of the object a value references.
    QByteArray StreamOf(const TPdfValue &v) { return v.IsRef() ? Stream(v.RefNumber()) : QByteArray(); }
    // A dictionary entry resolved.
    TPdfValue Get(const TPdfValue &dict, QByteArrayView key) { return Resolve(dict.Get(key)); }
    bool HasSource() const { return m_source != nullptr; }

private:
    TSMPDFObjectSource *m_source;
};

} // namespace qv
