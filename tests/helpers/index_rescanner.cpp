// Changes the files of a tree and rescans it through the scan index, over and over, until it is
// killed: for the test that kills it at random moments and then checks that the index it leaves
// never passes a changed file off as unchanged.
//
//   qv_helper_index_rescanner TREE INDEX
//
// Every round rewrites one of ten files with a size it has not had the round before, then scans
// the tree with the index (every file counted as old enough to be trusted). Prints "round N" after
// each scan.

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Privacy/ScanThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <ctime>

namespace {

qv::TPrivacySearchItem Card1234()
{
    qv::TPrivacySearchItem item;
    item.ItemType = qv::ptCreditCard;
    item.setText(QStringLiteral("1234"));
    item.Enabled = true;
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qv_helper_index_rescanner TREE INDEX\n");
        return 2;
    }
    qv::RegisterFormatHandlers();
    const QString tree = args[0];
    for (int round = 0;; ++round) {
        QFile file(tree + QStringLiteral("/f%1.txt").arg(round % 10));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 3;
        // A number in every other round, and a length that differs from the file's last.
        const QByteArray line = round % 2 ? "card 4111 1111 1111 1234\n" : "card 4111 1111 1111 9999\n";
        file.write(line + QByteArray(round % 17, 'x') + '\n');
        file.close();

        qv::TPrivacyScanOptions options;
        options.Roots = QList<qv::TScanRoot>{{tree, true}};
        options.SearchItems = qv::TSearchItems{Card1234()};
        options.Threads = 2;
        options.Ocr = false;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        options.Index = std::make_shared<qv::TScanIndexSession>(args[1], qv::TScanIndexUse::Replay,
                                                                (qint64(now.tv_sec) + 3600) * 1'000'000'000);
        QEventLoop loop;
        bool ended = false;
        qv::StartPrivacyScan(
            [&](qv::TPrivacyScanStatus s, const QString &, const qv::IPrivacyItemPtr &, bool &, int,
                const QString &) {
                if (s == qv::drFinished || s == qv::drCancelled) {
                    ended = true;
                    loop.quit();
                }
            },
            options);
        if (!ended)
            loop.exec();
        qv::WaitForScanThreadEnd();
        std::printf("round %d\n", round);
        std::fflush(stdout);
    }
}
