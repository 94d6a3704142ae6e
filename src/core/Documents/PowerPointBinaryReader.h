#pragma once
// PowerPoint 97-2003 presentations (".ppt", ".pps", ".pot"): a compound file whose stream
// "PowerPoint Document" is a tree of records (a header of version and instance, type and length;
// containers, version 0xF, hold further records). The current user's last edit leads to the
// persist directory, which locates the document and, through its slide list, every slide and
// notes page.
//
// Text holds the text of the slides in the order of the slide list, each slide's texts in the
// order of its drawing (placeholder texts kept in the slide list are put where the drawing
// refers to them). The speaker notes of each slide, in the same order, are the story "notes";
// comments, headers and footers and the document properties are stories too. Masters and their
// placeholder texts are templates and stay out.
//
// A file whose directory cannot be followed is read record by record instead: every slide and
// notes page in the order the stream holds them. Damaged records end only the part they belong
// to; what was read is kept and Incomplete() says why the rest is missing. Not a compound file,
// no "PowerPoint Document" stream, an encrypted presentation: EDocumentError.

#include "core/Documents/DocumentReader.h"

namespace qv {

// The largest presentation read.
constexpr qint64 kMaxPresentationBytes = 512 * 1024 * 1024;
// Records nested deeper than this are not read.
constexpr int kMaxPresentationRecordDepth = 32;
// Records looked at in one presentation, all slides together.
constexpr qint64 kMaxPresentationRecordVisits = qint64(1) << 22;
// Slides (and notes pages) read.
constexpr int kMaxPresentationSlides = 65536;
// Saves followed back through the chain of edits.
constexpr int kMaxPresentationEdits = 4096;

class TPowerPointDocument : public TMSWBaseDocument {
public:
    void ClearDocument() override;
    void LoadFromStream(QIODevice &stream) override;
    // Raises EFileNotFoundError for a missing file, EDocumentError for one that cannot be opened.
    void LoadFromFile(const QString &aFileName) override;

    // The properties of the summary information streams.
    TSMWordSummaryInformation SummaryInformation;
};

} // namespace qv
