#pragma once
// What the Office Open XML packages (Word documents, presentations) share beyond the ZIP
// container: the relationships that tie their parts together, attribute values of an element
// as the XML engine hands them over, and the character data of an element as a person reads it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

class TZipArchive;

// One relationship of a part: its type URI and the part it points to (a package part name
// without the leading "/", resolved against the source part's folder).
struct TPackageRelationship {
    QString Type;
    QString Target;
};

// The value of one attribute in an element's attribute text: name="value" (or name='value'),
// as written (entities not replaced); empty when it is not there.
QString XmlAttributeValue(QStringView attributes, QLatin1String name);

// XML character data as it reads: the five predefined entities and numeric character
// references replaced; anything else that starts with "&" stays as written.
QString DecodeXmlText(QStringView raw);

// An XML part of a package as the XML engine should read it: a package's XML is UTF-8 unless a
// byte-order mark says UTF-16, whatever (or however) its declaration names, so a part without a
// mark gets the UTF-8 one.
QByteArray AsUnicodePart(const QByteArray &bytes);

// "word/document.xml" -> "word/_rels/document.xml.rels".
QString RelationshipsPartName(const QString &part);

// target resolved against the folder of sourcePart ("../notesSlides/a.xml" from
// "ppt/slides/slide1.xml" is "ppt/notesSlides/a.xml"); empty when it climbs out of the package.
QString ResolvePartName(const QString &sourcePart, const QString &target);

// Whether a relationship type URI names the kind whose last path segment is kind
// (".../relationships/header" is "header").
bool RelationshipTypeIs(const QString &type, QLatin1String kind);

// The internal relationships of sourcePart, in the order they are written; none when the
// package has no relationships part for it. At most kMaxRelationships are read.
// The relationships part is looked up through index when one is given.
inline constexpr int kMaxRelationships = 100000;
class TPartIndex;
QList<TPackageRelationship> ReadRelationships(const TZipArchive &zip, const QString &sourcePart,
                                              const TPartIndex *index = nullptr);

// The member names of the package, in its order (names that do not decode are left as read).
QStringList PackageMemberNames(const TZipArchive &zip);

// The members of a package by name, found without regard to case as TZipArchive finds them (the
// first of equal names), in constant time: a package may hold many thousands of parts.
class TPartIndex {
public:
    explicit TPartIndex(const TZipArchive &zip);
    // The member's index, or -1.
    int Find(const QString &name) const;

private:
    QHash<QString, int> m_index;
};

// Orders part names as a person counts them: "header2.xml" before "header10.xml".
void SortPartNamesNaturally(QStringList &names);

} // namespace qv
