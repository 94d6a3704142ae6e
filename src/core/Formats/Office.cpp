#include "Formats/Office.h"

#include "Common/Errors.h"
#include "Documents/MSWOO.h"
#include "Documents/MSWord.h"

#include <QBuffer>
#include <QIODevice>

#include <memory>

namespace qv {

namespace Office {

namespace {

// Packages are read into memory whole; a larger file or member fails.
constexpr qint64 kMaxOfficeStreamBytes = 256 * 1024 * 1024;

} // namespace

void TFormatHandler::LoadText(QIODevice &Stream)
{
    // The readers go back and forth in the package: they get a copy in memory, which also
    // serves streams that cannot seek (archive members).
    QByteArray bytes = ReadStreamLimited(Stream, kMaxOfficeStreamBytes);
    std::unique_ptr<TMSWBaseDocument> reader;
    if (Extension == QLatin1String(".docx")) {
        // Not a ZIP package (a Word 97-2003 file named ".docx", say): not read at all.
        if (!bytes.startsWith("PK"))
            return;
        reader = std::make_unique<TMSWordXDocument>();
    } else if (Extension == QLatin1String(".odt")) {
        reader = std::make_unique<TOpenOfficeTextDocument>();
    } else if (Extension == QLatin1String(".ods")) {
        reader = std::make_unique<TOpenOfficeSpreadsheet>();
    }
    // ".doc" (the Word binary reader, after a D0 CF test of the first two bytes) and the
    // workbooks ".xls" and ".xlsx" (cell by cell) take their places here.
    if (!reader)
        throw EDocumentError(QStringLiteral("No reader for \"%1\" files").arg(Extension));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    reader->LoadFromStream(buffer);
    Text.addText(reader->Text().Text());
}

} // namespace Office

IExtensionHandlerPtr MakeOfficeHandler()
{
    return std::make_shared<Office::TFormatHandler>();
}

} // namespace qv
