#include "core/Formats/FormatHandlers.h"

namespace qv {

void TPlainTextHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    // Read a block at a time, each block's lines searched before the next is read.
    TTextBlockReader reader(Stream);
    QString piece;
    while (reader.Next(piece)) {
        File.Text.takeText(piece); // the two buffers go back and forth, block after block
        File.EndOfBlock();
    }
}

} // namespace qv
