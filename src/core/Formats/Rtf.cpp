/*
 * Turns RTF into plain text through the platform's rich-edit converter, which Finalize releases
 * once the scan is over.
 */
#include "Formats/Rtf.h"

#include "platform/RichEdit.h"

namespace qv {

namespace Rtf {

void TFormatHandler::Finalize()
{
    ReleaseRichEditConverter();
}

void TFormatHandler::LoadText(QIODevice &Stream)
{
    Text.addText(RtfToPlainText(Stream));
}

} // namespace Rtf

IExtensionHandlerPtr MakeRtfHandler()
{
    return std::make_shared<Rtf::TFormatHandler>();
}

} // namespace qv
