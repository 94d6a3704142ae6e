// qv_helper_secure_writer ini|file FOLDER: writes without end until it is killed, for the crash
// test of the secure storage's writers.
//   ini:  saves FOLDER/notes.vlt2 again and again, generation after generation (section "S",
//         key "Gen" = 0, 1, 2, ...; a long value makes each save take a while).
//   file: encrypts FOLDER/doc.txt into FOLDER/doc.txt.protected again and again, removing the
//         encrypted copy before each round.
// The key cost is the cheapest, so that the kill lands in the writing rather than in Argon2.
// Prints "ready" at the start and "done" after each complete round.
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/FileEncryption.h"
#include "core/Protection/KeyDerivation.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]), folder = QString::fromLocal8Bit(argv[2]);
    qv::TScopedKdfParams cheap(qv::TKdfParams{1, 8});
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (qint64 generation = 0;; ++generation) {
        if (mode == QLatin1String("ini")) {
            qv::IniFile ini;
            ini.writeString(u"S", u"Gen", QString::number(generation));
            ini.writeString(u"S", u"Pad", QString(200000, QLatin1Char('p')));
            qv::SaveEncryptedIni(ini, folder + QStringLiteral("/notes.vlt"), QStringLiteral("pw"));
            std::fputs("done\n", stdout);
            std::fflush(stdout);
        } else {
            const QString doc = folder + QStringLiteral("/doc.txt");
            QFile::remove(doc + QStringLiteral(".protected"));
            qv::EncryptFile(doc, QStringLiteral("pw"));
            std::fputs("done\n", stdout);
            std::fflush(stdout);
        }
    }
}
