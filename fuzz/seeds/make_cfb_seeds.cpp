// Writes the compound-file seeds of fuzz_cfb with the tests' own writer (tests/support/CfbWriter.h).
// The project does not build it; run it by hand from the top folder when the seeds should change:
//
//   g++ -std=c++20 -fPIC -Itests/support $(pkg-config --cflags Qt6Core) fuzz/seeds/make_cfb_seeds.cpp \
//       $(pkg-config --libs Qt6Core) -o /tmp/make_cfb_seeds && /tmp/make_cfb_seeds fuzz/seeds/fuzz_cfb
//
// Version 3 only (512-byte sectors): a version 4 file is five 4 KiB sectors at least, and the
// seeds are kept to a few KB.
#include "CfbWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

QByteArray Text(int n, char first)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(first + i % 26);
    return out;
}

bool Write(const QString &folder, const char *name, const QByteArray &bytes)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", name);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cfb_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    using qvtest::BuildCfb;
    using qvtest::CfbNode;
    bool ok = true;
    // One stream in the mini stream.
    ok &= Write(folder, "one_stream", BuildCfb({{"WordDocument", false, Text(100, 'a'), -1}}).bytes);
    // Storages two deep, an empty stream and several mini streams.
    ok &= Write(folder, "storages",
                BuildCfb({{"WordDocument", false, Text(300, 'a'), -1},
                          {"1Table", false, Text(120, 'A'), -1},
                          {"ObjectPool", true, {}, -1},
                          {"_1234", true, {}, 2},
                          {QStringLiteral("\x01Ole"), false, Text(20, 'k'), 3},
                          {"Empty", false, {}, -1}})
                    .bytes);
    // A stream of 4096 bytes lives in regular sectors, not the mini stream.
    ok &= Write(folder, "regular_sectors",
                BuildCfb({{"Package", false, Text(4096, 'a'), -1}, {"Small", false, Text(10, 'z'), -1}}).bytes);
    return ok ? 0 : 1;
}
