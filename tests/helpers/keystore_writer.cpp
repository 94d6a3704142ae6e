// Writes COUNT dword values PREFIX0 .. PREFIX<COUNT-1> (value i) under KEY of the key store, one
// write at a time, as a second process would. Exit status 0 when every write reached the file.
//   qv_helper_keystore_writer KEY PREFIX COUNT
#include "platform/KeyStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.size() == 4 ? args[3].toInt(&ok) : 0;
    if (!ok || count < 0) {
        std::fprintf(stderr, "usage: qv_helper_keystore_writer KEY PREFIX COUNT\n");
        return 2;
    }
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        if (!qv::KeyStore::WriteValue(args[1], args[2] + QString::number(i),
                                      qv::RegValue::DWord(static_cast<quint32>(i))))
            ++failed;
    }
    if (failed) {
        std::fprintf(stderr, "%d writes failed\n", failed);
        return 1;
    }
    return 0;
}
