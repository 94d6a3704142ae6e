/*
 * Reads the whole stream as decoded text and adds its lines.
 */
#include "core/Formats/FormatHandlers.h"

namespace qv {

void TPlainTextHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    File.Text.addText(ReadStreamAsText(Stream));
}

} // namespace qv
