// Writes the seeds of fuzz_encrypted_ini and fuzz_protected_file with the project's own writers,
// password "pw", at the cheapest key cost (the cost the fuzz targets set in every header). The
// project does not build it; after a build of build-dev, run it by hand from the top folder:
//
//   g++ -std=c++20 -fPIC -Isrc $(pkg-config --cflags Qt6Core libsodium) fuzz/seeds/make_protection_seeds.cpp \
//       build-dev/src/libquorvane_core.a build-dev/src/libquorvane_platform.a \
//       $(pkg-config --libs Qt6Core libsodium) -o /tmp/make_protection_seeds && /tmp/make_protection_seeds fuzz/seeds
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/IdeaCipher.h"
#include "core/Protection/SealedFormat.h"

#include <QBuffer>
#include <QFile>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    qv::TScopedKdfParams cheap(qv::TKdfParams{1, 8});
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const QByteArray ini = "\xEF\xBB\xBF[Mail]\r\nTitle=Mail\r\nUser=ann\r\nPassword=p#EQUAL#1\r\nNote=a#13##10#b\r\n\r\n"
                           "[SaveEncriptionTest]\r\nSuccess=True\r\n\r\n";
    bool ok = write("fuzz_encrypted_ini/sealed", qv::SealBlock(ini, "pw"));
    QByteArray source = ini, idea;
    QBuffer src(&source), dst(&idea);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    ok &= qv::EncryptStream(dst, src, "pw", source.size());
    ok &= write("fuzz_encrypted_ini/idea", idea);

    for (const qsizetype size : {qsizetype(0), qsizetype(100)}) {
        QByteArray plain(size, 'x'), sealed;
        QBuffer in(&plain), out(&sealed);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        ok &= qv::EncryptStreamTo(in, out, "pw");
        ok &= write(QStringLiteral("fuzz_protected_file/stream_%1").arg(size), sealed);
    }
    return ok ? 0 : 1;
}
