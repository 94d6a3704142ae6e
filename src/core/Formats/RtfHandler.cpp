/*
 * Adds the rich-edit converter's text to the file in progress; Finalize releases that converter.
 */
#include "core/Formats/FormatHandlers.h"

#include "platform/RichEdit.h"

namespace qv {

void TRtfHandler::Finalize()
{
    ReleaseRichEditConverter();
}

void TRtfHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    File.Text.addText(RtfToPlainText(Stream));
}

} // namespace qv
