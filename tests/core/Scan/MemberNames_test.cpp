#include "core/Scan/MemberNames.h"

#include <QString>

#include <gtest/gtest.h>

using namespace qv;

TEST(MemberNames, NamesThatClimbOutOfTheirArchiveAreUnsafe)
{
    struct Case {
        const char *chain;
        bool unsafe;
    } cases[] = {
        {"", false},
        {"notes.txt", false},
        {"docs/a.txt", false},
        {"inner.zip/docs/a.txt", false},
        {"..notes.txt", false},
        {"a/..b/c..", false},
        {"dir/", false},
        {"time 10:30.txt", false},
        {"../x.txt", true},
        {"../../../../tmp/x.txt", true},
        {"a/../../b.txt", true},
        {"a/..", true},
        {"..\\..\\windows\\x.txt", true},
        {"/etc/passwd.txt", true},
        {"\\share\\x.txt", true},
        {"inner.tar//etc/passwd.txt", true}, // an absolute member inside a nested archive
        {"inner.zip/../x.txt", true},
        {"C:\\x.txt", true},
        {"inner.zip/d:/x.txt", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsUnsafeMemberName(QString::fromLatin1(c.chain)), c.unsafe) << c.chain;
}
