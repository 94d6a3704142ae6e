#pragma once
// ".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".gif", ".webp", ".heic", ".heif": pictures, their text
// recognised page by page (core/Pictures) and scanned as recognised text.

#include "core/Formats/TextHandler.h"

namespace qv {

// Time one page may take to be recognised, and one picture file with all its pages; the text
// recognised until then is scanned and the file is reported incomplete.
inline constexpr int kMaxPictureMillisecondsPerPage = 60'000;
inline constexpr int kMaxPictureMillisecondsPerFile = 300'000;

// Every page the decoder can read (every page of a TIFF, up to kMaxPicturePages) is bounded
// by its header first: a page too small to hold a number is passed over, one declaring more
// than kMaxDecodedPixels fails the file, and the bytes a page takes decoded are charged to the
// budget of the file on disk before it is decoded. With Ocr off in the scan's limits
// (core/Scan/ScanBudget.h) a picture is passed over without a report; `extract` reads it all
// the same.
class TPictureHandler : public TUserFileHandler {
public:
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// Pictures of one document package read at most (a presentation of many photos, a book of
// scanned pages); the pictures after them are left unread and the document is reported
// incomplete. Their time and bytes are the budget of the file on disk all the same.
inline constexpr int kMaxPicturesPerDocument = 100;

// Reads the pictures a document package (the ZIP container in Package) keeps under Folder
// ("word/media/", "Pictures/"; compared without regard to case; empty for anywhere in the
// package), in the package's order, as members of File: each goes to the picture handler with
// the member chain File.MemberPath(name), and its findings are reported at that location as
// any member's, marked as recognised. A member whose name the picture handler does not read
// (a drawing, a thumbnail of the document's first page elsewhere) is left alone. Nothing is
// read when the scan's Ocr is off or Package is no ZIP container. When File does not hand on
// its parts (`extract`), the recognised lines of each picture are added to File.Text instead,
// under a heading that names the picture. Pictures beyond kMaxPicturesPerDocument make File
// incomplete.
void ReadPackagePictures(TFileInProgress &File, const QByteArray &Package, QLatin1String Folder);

} // namespace qv
