#include "core/Formats/FormatHandlers.h"
#include "core/Scan/WorkerBuffers.h"

namespace qv {

void TPlainTextHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    // Read a block at a time, each block's lines searched before the next is read.
    TTextBlockReader reader(Stream);
    TLentBuffer<QString> piece; // the worker's, from file to file
    while (reader.Next(*piece)) {
        File.Text.takeText(*piece); // the two buffers go back and forth, block after block
        File.EndOfBlock();
    }
}

} // namespace qv
