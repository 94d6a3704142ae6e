// Writes the Word binary seeds of fuzz_doc that are not real documents, with the tests' own
// writer (tests/support/WordDocWriter.h). The project does not build it; run it by hand from the
// top folder when the seeds should change:
//
//   g++ -std=c++20 -fPIC -Itests/support $(pkg-config --cflags Qt6Core) fuzz/seeds/make_doc_seeds.cpp \
//       $(pkg-config --libs Qt6Core) -o /tmp/make_doc_seeds && /tmp/make_doc_seeds fuzz/seeds/fuzz_doc
#include "WordDocWriter.h"

#include <QFile>

#include <cstdio>

namespace {

bool Write(const QString &folder, const char *name, const QByteArray &bytes)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", name);
        return false;
    }
    return true;
}

// Option byte, split position, main stream, table stream: the fuzz target's own wrapping.
QByteArray Wrapped(uint8_t options, const qvtest::WordDoc &d)
{
    const QByteArray main = d.MainStream(), table = d.Clx();
    QByteArray out(1, char(options | 32));
    qvtest::Put16(out, 1, uint16_t(main.size()));
    return out + main + table;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    using qvtest::WordPiece;

    // Pieces of both widths with fields, table marks and breaks; then the same as HTML.
    qvtest::WordDoc fields;
    fields.pieces = {WordPiece::Latin1("Card 4111 1111 1111 1234\r"),
                     WordPiece::Utf16(QString("A\aB\a\a") + QChar(19) + " HYPERLINK \"x\" " + QChar(20) + "Click" +
                                      QChar(21) + "\r" + QChar(19) + " PAGE \\* MERGEFORMAT" + QChar(21) + "\v\t"),
                     WordPiece::Latin1("end\r")};
    fields.modifiers = {QByteArray("\x01\x02\x03", 3)};
    fields.after = "Note\r";
    fields.ccpFtn = 5;
    bool ok = Write(folder, "wrapped_fields", Wrapped(0, fields));
    ok &= Write(folder, "wrapped_fields_html", Wrapped(2, fields));

    // A Word 6 main stream with Cyrillic text in its code page, bare.
    qvtest::WordDoc word6;
    word6.nFib = 101;
    word6.lid = 0x0419;
    word6.flags11 = 0;
    word6.pieces = {{QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 1234\r"), true}};
    ok &= Write(folder, "bare_word6", QByteArray(1, '\0') + word6.MainStream());

    // A compound file with macros and both property sets.
    qvtest::WordDoc macros;
    macros.pieces = {WordPiece::Latin1("x\r")};
    QByteArray project(34, '\0');
    qvtest::Put16(project, 34, 14);
    project += QByteArray("*\0\\\0G\0{\0" "0\0" "1\0}\0", 14) + QByteArray(12, '\0') + QByteArray(132, '\0');
    qvtest::Put16(project, project.size(), 1);
    for (int i = 0; i < 2; ++i) {
        qvtest::Put16(project, project.size(), 4);
        project += QByteArray("M\0" "1\0", 4);
    }
    project += QByteArray(2 + 2 + 8 + 1 + 6, '\0') + QByteArray("\x00\x00\x00\x00", 4) + QByteArray(2, '\0');
    const QByteArray module = QByteArray::fromHex("012FB000236161616263646582660070616768696A013808616B6C00206D6E6F"
                                                  "7006710270040072737475761077" "78797A002C");
    QByteArray summary(48, '\0');
    qvtest::Put32(summary, 44, 48);
    qvtest::Put32(summary, 52, 1);
    qvtest::Put32(summary, 56, 2);
    qvtest::Put32(summary, 60, 16);
    qvtest::Put32(summary, 64, 30);
    qvtest::Put32(summary, 68, 6);
    summary += "Title";
    summary += '\0';
    macros.more = {{"Macros", true, {}, -1},
                   {"VBA", true, {}, 2},
                   {"PROJECT", false, "Module=M1\r\n", 2},
                   {"_VBA_PROJECT", false, project, 3},
                   {"M1", false, module, 3},
                   {"\x05SummaryInformation", false, summary, -1}};
    QByteArray withMacros = macros.File();
    withMacros.back() = char(4); // the fuzz target's option: read the macros
    ok &= Write(folder, "macros.doc", withMacros);
    return ok ? 0 : 1;
}
