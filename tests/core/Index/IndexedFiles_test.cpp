// The files an index held, looked up by name: every name added is found with its own file, no
// other name is, whatever the names' bytes and however many there are.

#include "core/Index/IndexedFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

TIndexedFile FileNumber(qint64 n)
{
    TIndexedFile f;
    f.Stamp = {1, n, n * 3, n * 5, n * 7};
    if (n % 10 == 0)
        f.Reports = QByteArray("R") + QByteArray::number(n);
    return f;
}

} // namespace

TEST(IndexedFiles, EveryNameFindsItsOwnFileThroughEveryGrowth)
{
    TIndexedFiles files;
    EXPECT_FALSE(files.Find("/anything"));
    // Past several doublings of the table; names that differ in their last byte only, in length
    // only, or in bytes that are not UTF-8, and the empty name.
    std::vector<QByteArray> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("/home/u/Documents/corpus-" + QByteArray::number(i).rightJustified(5, '0') + ".txt");
    names.push_back("/home/u/Documents/corpus-00001.tx");
    names.push_back("/home/u/\xff\xfe\x80.txt");
    names.push_back(QByteArray("/home/u/with\0nul", 16));
    names.push_back(QByteArray());
    for (size_t i = 0; i < names.size(); ++i)
        files.Add(names[i], FileNumber(qint64(i)));
    ASSERT_EQ(files.Size(), qsizetype(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        const TIndexedFile *f = files.Find(names[i]);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Stamp, FileNumber(qint64(i)).Stamp);
        EXPECT_EQ(f->Reports, FileNumber(qint64(i)).Reports);
        EXPECT_EQ(files.NameAt(qsizetype(i)), names[i]);
        EXPECT_EQ(&files.FileAt(qsizetype(i)), f);
    }
    for (const QByteArray &other :
         {QByteArray("/home/u/Documents/corpus-05000.txt"), QByteArray("/home/u/Documents/corpus-00001.t"),
          QByteArray("/home/u/\xff\xfe.txt"), QByteArray("/home/u/with"), QByteArray("/")})
        EXPECT_FALSE(files.Find(other)) << other.toStdString();

    files.Clear();
    EXPECT_EQ(files.Size(), 0);
    EXPECT_FALSE(files.Find(names[0]));
    files.Add(names[0], FileNumber(7));
    ASSERT_TRUE(files.Find(names[0]));
    EXPECT_EQ(files.Find(names[0])->Stamp, FileNumber(7).Stamp);
}
