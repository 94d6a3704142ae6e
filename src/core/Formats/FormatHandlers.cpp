/*
 * Fills the scan's handler table from one static list whose rows pair a set of extensions with a
 * function that makes their handler. Registration walks the rows from top to bottom, makes one
 * handler for each and passes it on with the row's extensions. Another extension for a known
 * format is one more string in a row.
 */
#include "core/Formats/FormatHandlers.h"

#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/CompressedFileHandler.h"
#include "core/Formats/MboxHandler.h"
#include "core/Formats/PictureHandler.h"
#include "core/Scan/HandlerTable.h"

#include <initializer_list>
#include <mutex>

namespace qv {

namespace {

// Make is a plain function pointer, so a row can name a template instance or a lambda without
// captures, and no handler exists until its row is registered.
struct TRegistration {
    std::initializer_list<const char *> Extensions;
    IExtensionHandlerPtr (*Make)();
};

template <class Handler> IExtensionHandlerPtr Make()
{
    return std::make_shared<Handler>();
}

// One row per handler, in the table's order; one instance serves all of a row's extensions.
const TRegistration kRegistrations[] = {
    {{".zip", ".7z", ".rar"}, [] { return MakeArchiveHandler(); }},
    {{".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz", ".tar.zst", ".tzst"}, [] { return MakeArchiveHandler(); }},
    {{".gz", ".bz2", ".xz", ".zst", ".lzma", ".z"}, Make<TCompressedFileHandler>},
    {{".eml"}, Make<TMailHandler>},
    {{".mbox"}, Make<TMboxHandler>},
    {{".html", ".htm"}, Make<THtmlHandler>},
    {{".rtf"}, Make<TRtfHandler>},
    {{".txt", ".log", ".ini"}, Make<TPlainTextHandler>},
    {{".csv", ".tsv"}, Make<TPlainTextHandler>},
    {{".md", ".json", ".yaml", ".yml"}, Make<TPlainTextHandler>},
    {{".xml"}, Make<TXmlHandler>},
    {{".doc", ".docx", ".odt", ".xls", ".xlsx", ".ods"}, Make<TOfficeHandler>},
    {{".pptx", ".odp", ".epub"}, Make<TOfficeHandler>},
    {{".ott", ".ots", ".otp", ".fodt", ".fods", ".fodp"}, Make<TOfficeHandler>},
    {{".docm", ".dotx", ".dotm", ".pptm", ".ppsx", ".potx", ".xlsm", ".xltx", ".xltm"}, Make<TOfficeHandler>},
    // PowerPoint 97-2003 presentations, shows and templates.
    {{".ppt", ".pps", ".pot"}, Make<TOfficeHandler>},
    // PDF documents, read by the office handler like the other documents.
    {{".pdf"}, Make<TOfficeHandler>},
    // Pictures, their text recognised.
    {{".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".gif", ".webp", ".heic", ".heif"}, Make<TPictureHandler>},
};

} // namespace

void RegisterFormatHandlers()
{
    static std::once_flag once;
    // Simultaneous callers wait here until the table is filled. If a row throws, the flag stays
    // unset and the next call starts again at the first row.
    std::call_once(once, [] {
        for (const TRegistration &row : kRegistrations) {
            QStringList extensions;
            for (const char *e : row.Extensions)
                extensions.append(QString::fromLatin1(e));
            // Runs once a row: ".txt", ".log" and ".ini" share one TPlainTextHandler, while the
            // ".csv" row gets a second.
            RegisterExtensions(extensions, row.Make());
        }
    });
}

} // namespace qv
