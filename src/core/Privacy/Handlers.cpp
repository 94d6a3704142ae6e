/*
 * Turns each format's fixed extension list into a QStringList and registers it together with a
 * newly made handler for that format.
 */
#include "Handlers.h"

#include "Formats/Archives.h"
#include "Formats/Eml.h"
#include "Formats/Html.h"
#include "Formats/Office.h"
#include "Formats/Rtf.h"
#include "Formats/Txt.h"
#include "Formats/Xml.h"
#include "Privacy/ScanFiles.h"

#include <mutex>

namespace qv {

namespace {

// N is deduced from the array, so a list needs neither a count nor an end mark; a plain pointer
// does not compile.
template <size_t N> QStringList Extensions(const char *const (&list)[N])
{
    QStringList out;
    // Each byte becomes one character, so a UTF-8 extension beyond ASCII would come out garbled.
    for (const char *e : list)
        out.append(QString::fromLatin1(e));
    return out;
}

} // namespace

void RegisterFormatHandlers()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first has registered everything; if it throws, the
    // next call starts again from the archives.
    std::call_once(once, [] {
        // One line per handler, in this order: archives, mail, HTML, RTF, plain text, XML, office.
        RegisterExtensions(Extensions(kArchiveExtensions), MakeArchiveHandler());
        RegisterExtensions(Extensions(kEmlExtensions), MakeEmlHandler());
        RegisterExtensions(Extensions(kHtmlExtensions), MakeHtmlHandler());
        RegisterExtensions(Extensions(kRtfExtensions), MakeRtfHandler());
        RegisterExtensions(Extensions(kTxtExtensions), MakeTxtHandler());
        RegisterExtensions(Extensions(kXmlExtensions), MakeXmlHandler());
        RegisterExtensions(Extensions(kOfficeExtensions), MakeOfficeHandler());
    });
}

} // namespace qv
