// A code-page converter kept for many calls decodes as a one-off conversion does, into a string
// whose earlier content leaves no trace.

#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(CodePageDecoder, DecodesAsAOneOffConversionCallAfterCall)
{
    struct Case {
        int codePage;
        QByteArray bytes;
    };
    const Case cases[] = {
        {1252, "plain ASCII text"},
        {1252, "caf\xE9 \x80 \x96 \xA0 end"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 1234"},
        {932, "\x83\x65\x83\x58\x83\x67 5678"},
        {1253, "\xC1\xC2\xC3"},
        {1252, ""},
    };
    for (const Case &c : cases) {
        TCodePageDecoder decoder(c.codePage);
        // Filled before with something longer: what is left must be only the new text.
        QString out(5000, u'#');
        for (int call = 0; call < 3; ++call) {
            decoder.decode(c.bytes, out);
            EXPECT_EQ(out, DecodeCodePage(c.bytes, c.codePage)) << c.codePage << " call " << call;
        }
    }
}

TEST(CodePageDecoder, DefaultsToTheAnsiCodePage)
{
    TCodePageDecoder decoder;
    EXPECT_EQ(decoder.codePage(), AnsiCodePage());
    QString out;
    decoder.decode("caf\xE9", out);
    EXPECT_EQ(out, DecodeAnsi("caf\xE9"));
}
