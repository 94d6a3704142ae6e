/*
 * Decodes the stream to text first, then strips its tags, so only what remains reaches Text.
 */
#include "Formats/Xml.h"

#include "Formats/Html.h"

namespace qv {

namespace Xml {

void TFormatHandler::LoadText(QIODevice &Stream)
{
    Text.addText(StripTags(QStringView(), ReadStreamAsLineText(Stream)));
}

} // namespace Xml

IExtensionHandlerPtr MakeXmlHandler()
{
    return std::make_shared<Xml::TFormatHandler>();
}

} // namespace qv
