/*
 * Both handlers normalise the stream to CR LF lines, strip the markup and add the remainder to the
 * file's text.
 */
#include "core/Formats/FormatHandlers.h"
#include "core/Formats/Markup.h"

namespace qv {

void THtmlHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    File.Text.addText(StripTags(u"<body", ReadStreamAsLineText(Stream)));
}

void TXmlHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    File.Text.addText(StripTags(QStringView(), ReadStreamAsLineText(Stream)));
}

} // namespace qv
