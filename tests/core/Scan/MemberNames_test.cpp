/*
 * Rows of names with their expected verdicts go through two checks: IsUnsafeMemberName takes a
 * chain of member names alone, LocationHasUnsafeMemberName the path on disk with the chain after
 * it.
 */
#include "core/Scan/MemberNames.h"

#include <QString>

#include <gtest/gtest.h>

using namespace qv;

TEST(MemberNames, NamesThatClimbOutOfTheirArchiveAreUnsafe)
{
    // Two dots count only as a whole part of the name: "..notes.txt" passes, and "a/.." fails
    // although it climbs no higher than the root. A backslash parts names as a slash does. A colon
    // fails after a drive letter but not in "time 10:30.txt".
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

// A failed report gives the whole location: the clean path of the file on disk, then the chain.
TEST(MemberNames, LocationsTellTheClimbingMemberFromTheFileOnDisk)
{
    // The folder "C:" passes here while "d:" inside inner.zip fails above, so the verdict depends
    // on where the path on disk ends and the chain begins.
    struct Case {
        const char *location;
        bool unsafe;
    } cases[] = {
        {"/home/u/a.zip", false},
        {"/home/u/a.zip/docs/a.docx", false},
        {"/home/u/..notes/a.zip/b..c.txt", false},
        {"/home/u/C:/a.zip/x.txt", false}, // a folder on disk may be named so
        {"/home/u/a.zip/dir/", false},
        {"/home/u/a.tar/../../../../tmp/x.docx", true},
        {"/home/u/a.tar//etc/passwd.docx", true},
        {"/home/u/a.zip/in.zip/..\\x.docx", true},
        {"/home/u/a.zip/..", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocationHasUnsafeMemberName(QString::fromLatin1(c.location)), c.unsafe) << c.location;
}
