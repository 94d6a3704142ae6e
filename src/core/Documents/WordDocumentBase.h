#pragma once
// What the Word readers (binary and XML) have in common: the lists of a document's other
// stories, its properties and its macro project.

#include "core/Documents/DocumentReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace qv {

// Raised by the Word readers' LoadFromFile for a file that is not a Word document of theirs.
class EMSWordDocumentError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// One module of a document's macro project.
struct TVBAProjectItem {
    QString Entry;
    QString ModuleName;
    QString ModuleID;
    uint32_t Offset = 0;
    QByteArray Body;
};

// What the Word readers have in common: the lists of the document's other stories, its
// properties and its macro project.
class TMSCustomWordDocument : public TMSWBaseDocument {
public:
    TWideStrings MacroText;
    TWideStrings FootNoteText;
    TWideStrings HeaderText;
    TWideStrings FooterText;
    TWideStrings AnnotationText;
    TWideStrings EndNoteText;
    TWideStrings TextBoxText;
    TSMWordSummaryInformation SummaryInformation;
    QByteArray VBAProject;
    QByteArray VBAMacroSource;
    QList<TVBAProjectItem> VBAProjectItems;

    // Also empties the seven lists, the properties and the macro project.
    void ClearDocument() override;
};

} // namespace qv
