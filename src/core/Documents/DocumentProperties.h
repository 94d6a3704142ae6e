#pragma once
// Document properties as the package formats keep them: one XML part in which each property
// is the text of an element named after it. The Word XML reader (core and extended properties)
// and the OpenDocument reader (meta.xml) both read theirs through here, each with its own table
// of element names.

#include "core/Documents/DocumentReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qv {

class TSMXMLEngine;
class TSMXMLItem;

// The decimal integer s spells, blanks around it allowed; 0 for any other text.
int32_t ReadPropertyNumber(const QString &s);

// Reads "2024-05-06T07:08:09Z" as the local date and time it spells (seconds and all; a
// fraction and zone after them are ignored); a text that does not spell one gives a null
// date-time.
QDateTime ReadW3CDateTime(const QString &text);

// One property: the element it is read from and the field of TSMWordSummaryInformation its
// text goes to, as it stands, as a date (ReadW3CDateTime) or as a number.
class TPropertyField {
public:
    using Info = TSMWordSummaryInformation;
    using NumberReader = int32_t (*)(const QString &);

    TPropertyField(const char *tag, QString Info::*text) : m_tag(tag), m_text(text) {}
    TPropertyField(const char *tag, QDateTime Info::*date) : m_tag(tag), m_date(date) {}
    TPropertyField(const char *tag, int32_t Info::*number, NumberReader read = ReadPropertyNumber)
        : m_tag(tag), m_number(number), m_read(read)
    {
    }

    const char *Tag() const { return m_tag; }
    // Sets the field from the element's text (empty when there is no such element).
    void Store(const QString &value, Info &info) const;

private:
    const char *m_tag;
    QString Info::*m_text = nullptr;
    QDateTime Info::*m_date = nullptr;
    int32_t Info::*m_number = nullptr;
    NumberReader m_read = nullptr;
};

// Sets every field from the value (GetTagValue) of the item find gives for its tag; a tag
// without an item sets its field from empty text.
void FillProperties(std::span<const TPropertyField> fields,
                    const std::function<const TSMXMLItem *(const QString &tag)> &find,
                    TSMWordSummaryInformation &info);

// A properties part, parsed as a whole tree and bounded in size (such a part never holds more
// than a few dozen elements), with the element that holds the properties.
class TPropertiesPart {
public:
    static constexpr qsizetype kMaxItems = 100000;

    // An empty part is not parsed and has no root.
    TPropertiesPart(const QByteArray &bytes, const QString &rootTag);
    ~TPropertiesPart();
    TPropertiesPart(const TPropertiesPart &) = delete;
    TPropertiesPart &operator=(const TPropertiesPart &) = delete;

    // The first element named rootTag (without regard to case), or null.
    TSMXMLItem *Root() const { return m_root; }
    // Depth-first from the root (itself first), the first item named tag without regard to
    // case, or null; null too when there is no root.
    TSMXMLItem *Find(const QString &tag) const;
    // FillProperties with Find.
    void Fill(std::span<const TPropertyField> fields, TSMWordSummaryInformation &info) const;

private:
    std::unique_ptr<TSMXMLEngine> m_engine;
    TSMXMLItem *m_root = nullptr;
};

// The texts a person reads among the properties of an Office Open XML package, in this order:
// the core properties (title, subject, creator, keywords, description, last modified by,
// category, content status, identifier, version), the extended ones (company, manager,
// hyperlink base) and the value of every custom property. Each given part may be empty (not
// there); blank values are left out, entities replaced. A part that is not XML gives nothing.
QStringList PackagePropertyTexts(const QByteArray &core, const QByteArray &app, const QByteArray &custom);

} // namespace qv
