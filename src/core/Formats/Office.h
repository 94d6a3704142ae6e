#pragma once
// The office document handler: word-processor documents and spreadsheets are turned into text
// by the document readers and scanned as lines.

#include "Formats/Common.h"

namespace qv {

namespace Office {

class TFormatHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }

protected:
    // Chooses the reader by the extension: ".docx" (only when the file begins with "PK"),
    // ".odt", ".ods". Only the reader's body text is scanned.
    void LoadText(QIODevice &Stream) override;
};

} // namespace Office

// The extensions the office handler serves. The Word binary (".doc") and workbook (".xls",
// ".xlsx") readers join this list, and the choice in LoadText, when they exist.
inline const char *const kOfficeExtensions[] = {".docx", ".odt", ".ods"};

// A new office handler; one instance serves all of its extensions, file after file.
IExtensionHandlerPtr MakeOfficeHandler();

} // namespace qv
