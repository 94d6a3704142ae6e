#pragma once
// ".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".gif", ".webp": pictures, their text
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

} // namespace qv
