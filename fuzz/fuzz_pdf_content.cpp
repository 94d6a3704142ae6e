// Parses arbitrary bytes as a ToUnicode map and a page's content stream: the input up to the
// first NUL becomes the map of font /F1 (its first byte choosing two-byte codes and an encoding
// with differences), the rest the content stream of a page shown in that font. The rest is also
// read as an embedded font program (Type 1 cleartext and CFF encodings), as an object value and
// as XMP metadata and rich text.
#include "core/Documents/PdfFontPrograms.h"
#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfObjects.h"
#include "core/Documents/PdfPages.h"
#include "core/Documents/PdfStories.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype split = bytes.indexOf('\0');
    if (split < 0)
        split = 0;
    const QByteArray cmap = bytes.left(split), content = bytes.mid(split + 1);
    qv::TSMPDFFonts fonts;
    qv::TSMPDFFont *font = fonts.AddItem("/F1");
    const uint8_t options = cmap.isEmpty() ? 0 : uint8_t(cmap[0]);
    font->Identity = options & 1;
    if (options & 2)
        font->Encoding = "/WinAnsiEncoding";
    if (options & 4)
        font->SetDifferencies("1 /uni0041 /G42 /eacute /alef 40 /one /zzz");
    if (options & 8)
        font->SetCID(content.left(64));
    else
        font->SetCMap(cmap);
    qv::TSMPDFPages pages(fonts);
    pages.ParseContents(content, "[0 0 612 792]");
    (void)pages.PlainText();
    (void)font->ConvertCMap(true, true, content.left(256));
    (void)font->ConvertCID(true, content.left(256));
    (void)qv::Type1BuiltinEncoding(content);
    (void)qv::CffBuiltinEncoding(content);
    (void)qv::pdf::ParseObjectText(content);
    if (options & 16) {
        (void)qv::XmpTexts(content);
        (void)qv::StripMarkup(QString::fromUtf8(content));
    }
    return 0;
}
