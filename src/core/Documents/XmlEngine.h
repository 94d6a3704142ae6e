#pragma once
// A tolerant XML scanner: it builds a tree of items and lets its owner accept or reject each
// element as it is met. It never fails on malformed markup; it builds whatever tree the
// markup gives. Building and destroying the tree use no recursion, so any depth is safe.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QIODevice;

namespace qv {

enum TSMXMLItemKind { ikProperty, ikAttribute, ikComment, ikCDATA };

class TSMXMLItem;

// The owned children of an item.
class TSMXMLItems {
public:
    explicit TSMXMLItems(TSMXMLItem *owner) : m_owner(owner) {}
    ~TSMXMLItems();
    TSMXMLItems(const TSMXMLItems &) = delete;
    TSMXMLItems &operator=(const TSMXMLItems &) = delete;

    int Count() const { return int(m_items.size()); }
    TSMXMLItem *operator[](int index) const { return m_items.at(size_t(index)); }
    TSMXMLItem *Item(int index) const { return m_items.at(size_t(index)); }
    // Creates a child of parentItem one level deeper, appended to parentItem's children.
    static TSMXMLItem *AddItem(TSMXMLItem *parentItem);
    // Frees every child (and everything below them).
    void Clear();

private:
    friend class TSMXMLItem;
    TSMXMLItem *m_owner;
    std::vector<TSMXMLItem *> m_items;
};

class TSMXMLItem {
public:
    TSMXMLItem() : Items(this) {}
    // Frees the subtree and removes the item from its parent's list.
    ~TSMXMLItem();
    TSMXMLItem(const TSMXMLItem &) = delete;
    TSMXMLItem &operator=(const TSMXMLItem &) = delete;

    TSMXMLItemKind Kind = ikProperty;
    QString TagName;
    QVariant Value; // a string once set
    QString Attributes;
    int Level = 0;
    TSMXMLItems Items;
    TSMXMLItem *ParentItem = nullptr;
    // The text between the item's end (its end tag, "/>", "-->" or "]]>") and the next tag, as
    // written (decoded like Value); set only when the engine keeps tail text.
    QString TailValue;
    // Memory charged to the open budget for this item (core/Scan/ScanBudget.h), given back
    // when it is freed.
    qint64 Charged = 0;
    // Charges what the item's fields take now beyond what was charged for it already.
    void ChargeFields();

    // Depth-first from this item (itself first), the first item whose TagName equals xmlTag
    // exactly; without expandAllLevels only this item, its children and grandchildren.
    TSMXMLItem *GetChild(const QString &xmlTag, bool expandAllLevels = false) const;
    // Value as text; a value beginning with a double quote loses it and its trailing blanks
    // and double quotes.
    QString GetTagXMLValue() const;
    // GetTagXMLValue with the entities replaced.
    QString GetTagValue() const;
    // Splits Attributes into ikAttribute children and clears Attributes.
    void ProcessAttributes();

    // The entity replacement GetTagValue applies.
    static QString ReplaceEntities(const QString &value);
};

class TSMXMLEngine;

using TSMIXMLOnTagEvent =
    std::function<void(TSMXMLEngine *sender, TSMXMLItem *parentNode, const QString &aTagName,
                       const QString &aTagValue, const QString &aTagAttributes, bool &accept)>;
using TSMIXMLOnAfterTagEvent = std::function<void(TSMXMLEngine *sender, TSMXMLItem *&node, bool &cancel)>;

class TSMXMLEngine {
public:
    TSMXMLEngine();
    ~TSMXMLEngine();
    TSMXMLEngine(const TSMXMLEngine &) = delete;
    TSMXMLEngine &operator=(const TSMXMLEngine &) = delete;

    TSMXMLItem *RootItem() const { return m_root; }
    bool AttributesAutoProcess = false;
    TSMIXMLOnTagEvent OnTag;
    TSMIXMLOnAfterTagEvent OnAfterTag;
    // Whether every item also keeps the text that follows it inside its parent (TailValue), so
    // that mixed content (text, inline element, more text) can be read whole.
    bool KeepTailText = false;
    // The most items one document may create; the scan stops (IsTruncated) when reached.
    qsizetype MaxItems = 4 * 1024 * 1024;

    // Parses from the stream's current position. aStreamSize 0: to the end, a byte-order
    // mark decides the encoding; otherwise the text ends at that stream position.
    void LoadFromStream(qint64 aStreamSize, QIODevice &aStream);
    // Raises EDocumentError when the file cannot be opened.
    void LoadFromFile(const QString &aFileName);
    // Parses bytes as a whole stream (as LoadFromStream with size 0 from position 0).
    // The bytes are taken as LoadFromPart takes them.
    void LoadFromBytes(QByteArray bytes);
    // Parses one part of a package: a byte-order mark decides the encoding, else it is UTF-8.
    // The bytes are taken over and freed once decoded, so that the part is held once as bytes
    // and once as text only for the moment of decoding; both are charged to the open budget
    // before they are made, and given back when the parse ends.
    void LoadFromPart(QByteArray bytes);

    // Whether the input was decoded as Unicode (by a byte-order mark).
    bool IsUnicode() const { return m_unicode; }
    // Whether the scan stopped at MaxItems.
    bool IsTruncated() const { return m_truncated; }
    // The encoding named by the XML declaration, as written.
    QString DeclaredEncoding() const { return m_encoding; }

    // Depth-first (the item itself first), the first item whose TagName equals xmlTag
    // without regard to case; aRoot null means RootItem.
    TSMXMLItem *GetItemByTag(TSMXMLItem *aRoot, const QString &xmlTag) const;

    // The text before the first "/" (removed from the path with it); a path without "/"
    // is returned whole and emptied.
    static QString GetFirstTagName(QString &aXMLPath);
    // The text after the last "/" (removed from the path with it).
    static QString GetLastTagName(QString &aXMLPath);

private:
    void Reset();
    // Decodes the bytes (a byte-order mark decides; without one UTF-8 when utf8 is set, else one
    // character per byte), frees them and parses the text.
    void Load(QByteArray bytes, bool utf8);
    // Scans the text: UTF-16 units (char16_t), or bytes (char) read as UTF-8 when the engine
    // is in Unicode, else one character per byte.
    template <typename C> void Parse(const C *units, qsizetype count);
    QString DecodeField(const QString &raw) const;

    TSMXMLItem *m_root;
    bool m_unicode = false;
    bool m_truncated = false;
    QString m_encoding;
};

} // namespace qv
