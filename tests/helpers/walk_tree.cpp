// Walks a folder the way a scan does and prints what it would queue ("queued PATH") and each
// folder it reports ("scan PATH"). With --as-nobody it first gives up root's rights, so that
// folders without read permission stay closed to it.
//
//   qv_helper_walk_tree [--as-nobody] FOLDER

#include "core/Privacy/FileWalker.h"

#include <QCoreApplication>

#include <cstdio>
#include <grp.h>
#include <unistd.h>

namespace {

class NullHandler : public qv::IExtensionHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
    void Finalize() override {}
    void CheckFile(const QString &, const QString &, const QString &, QIODevice *, const qv::TSearchItems &,
                   const qv::TPrivacyScanCallback &) override
    {
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--as-nobody")) {
        args.removeFirst();
        const gid_t nobodyGroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(65534) != 0) {
            std::perror("dropping privileges");
            return 3;
        }
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: qv_helper_walk_tree [--as-nobody] FOLDER\n");
        return 2;
    }
    qv::RegisterExtensions({QStringLiteral(".txt")}, std::make_shared<NullHandler>());
    qv::TFileQueue queue;
    qv::CollectFiles(
        args.first(), true, 0,
        [](qv::TPrivacyScanStatus, const QString &path, const qv::IPrivacyItemPtr &, bool &, int, const QString &) {
            std::printf("scan %s\n", qUtf8Printable(path));
        },
        queue);
    for (const qv::TItem &item : queue.Items())
        std::printf("queued %s\n", qUtf8Printable(item.Path));
    return 0;
}
