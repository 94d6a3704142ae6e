#pragma once
// Packages for the document reader tests: a Word XML package built around a body, loading
// bytes into any reader, and damaged packages that a reader must either read or refuse with
// one document error.

#include "core/Documents/DocumentReader.h"
#include "ZipWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <functional>

namespace qvtest {

inline const QByteArray kWordDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                    "\r\n";
inline const QByteArray kWordNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// The main part of a Word package: body inside w:body, before the section properties.
inline QByteArray WordDocumentXml(const QByteArray &body)
{
    return kWordDecl + "<w:document" + kWordNs + "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

// A Word package: the content types, the main part around body, then the members in more.
inline QByteArray DocxPackage(const QByteArray &body, QList<ZipEntry> more = {})
{
    more.prepend(ZipEntry("word/document.xml", WordDocumentXml(body)));
    more.prepend(ZipEntry("[Content_Types].xml", "<Types/>"));
    return BuildZip(more).bytes;
}

// Reads bytes through the reader's LoadFromStream.
inline void LoadDocument(qv::TMSWBaseDocument &doc, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(buffer);
}

// Whether loading bytes raised a document error (any other exception fails the test).
inline bool LoadFails(qv::TMSWBaseDocument &doc, const QByteArray &bytes)
{
    try {
        LoadDocument(doc, bytes);
    } catch (const qv::EDocumentError &) {
        return true;
    }
    return false;
}

// A package, damaged or not, and whether a reader must refuse it.
struct PackageDamageCase {
    const char *name;
    std::function<QByteArray()> make;
    bool fails; // else it is read, with whatever the damage left
};

// member, after damage, as the only member of a package made by package.
inline QByteArray DamagedMemberPackage(ZipEntry member, const std::function<void(ZipEntry &)> &damage,
                                       const std::function<QByteArray(const QList<ZipEntry> &)> &package)
{
    damage(member);
    return package({member});
}

} // namespace qvtest
