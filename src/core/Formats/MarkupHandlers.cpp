#include "core/Formats/FormatHandlers.h"
#include "core/Formats/Markup.h"
#include "core/Scan/WorkerBuffers.h"

namespace qv {

namespace {

// Markup read a block at a time: each block's lines go through the stripper, which keeps a tag
// that is still open (and, for HTML, the text before the start marker) for the next block.
void LoadMarkup(TFileInProgress &File, QIODevice &Stream, QStringView StartMarker)
{
    TTextBlockReader reader(Stream);
    TTagStripper stripper(StartMarker);
    TLentBuffer<QString> piece; // the worker's, from file to file
    while (reader.Next(*piece)) {
        stripper.Feed(LinesWithBreaks(*piece));
        File.Text.addText(stripper.TakeLines());
        File.EndOfBlock();
    }
    stripper.Finish();
    File.Text.addText(stripper.TakeLines());
    File.EndOfBlock();
}

} // namespace

void THtmlHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    LoadMarkup(File, Stream, u"<body");
}

void TXmlHandler::LoadText(TFileInProgress &File, QIODevice &Stream)
{
    LoadMarkup(File, Stream, QStringView());
}

} // namespace qv
