/*
 * Reads a stream up to the text limit, decodes it and adds its lines; the handler made here
 * applies this to its own text.
 */
#include "Formats/Txt.h"

#include "platform/TextCodec.h"

#include <QIODevice>

namespace qv {

void LoadStreamAsText(QIODevice &Stream, TTextLines &Text)
{
    const QByteArray bytes = ReadStreamLimited(Stream, kMaxTextStreamBytes);
    Text.addText(DecodeText(bytes));
}

namespace Txt {

void TFormatHandler::LoadText(QIODevice &Stream)
{
    LoadStreamAsText(Stream, Text);
}

} // namespace Txt

IExtensionHandlerPtr MakeTxtHandler()
{
    return std::make_shared<Txt::TFormatHandler>();
}

} // namespace qv
