/*
 * Builds compound files in memory with BuildCfb and reads them back through CompoundFile, intact
 * and damaged. One sample tree of storages and streams serves all cases, with sizes on both sides
 * of the 4096-byte cutoff between mini and ordinary sectors. Intact files are compared by names,
 * order and content. Damaged ones have fields patched through the offsets that CfbLayout keeps, or
 * bytes cut off, and must raise ECompoundFileError on opening or on reading. Node i of the list is
 * directory entry i + 1, because the root takes entry 0.
 */
#include "core/Documents/CompoundFile.h"

#include "CfbWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::BuildCfb;
using qvtest::CfbLayout;
using qvtest::CfbNode;

namespace {

// The i / 251 term keeps the content from repeating every 256 bytes, so sectors read in the wrong
// order are noticed. With seed 1, offset 0 holds 7, offset 256 holds 8 and offset 512 holds 9;
// without the term all three would be 7.
QByteArray Bytes(int n, int seed)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return out;
}

// Node indexes of the sample document.
enum { kWord, kTable, kPool, kObj, kOle, kEmpty, kCutoff, kBelow, kNodes };

// The fields are name, storage flag, content and parent index, where -1 puts the node directly
// under the root. In 512-byte sectors the 10000 bytes of WordDocument take 20 sectors; the 500
// bytes of 1Table take 8 mini sectors of 64 bytes.
QList<CfbNode> SampleNodes()
{
    QList<CfbNode> nodes(kNodes);
    nodes[kWord] = {QStringLiteral("WordDocument"), false, Bytes(10000, 1), -1};
    nodes[kTable] = {QStringLiteral("1Table"), false, Bytes(500, 2), -1};
    nodes[kPool] = {QStringLiteral("ObjectPool"), true, {}, -1};
    nodes[kObj] = {QStringLiteral("_1234"), true, {}, kPool};
    // The hex escape ends before the O, which is no hex digit, so the name is one control
    // character followed by Ole.
    nodes[kOle] = {QStringLiteral("\x01Ole"), false, Bytes(100, 3), kObj};
    nodes[kEmpty] = {QStringLiteral("Empty"), false, {}, -1};
    nodes[kCutoff] = {QStringLiteral("AtCutoff"), false, Bytes(4096, 4), -1};
    nodes[kBelow] = {QStringLiteral("BelowCutoff"), false, Bytes(4095, 5), -1};
    return nodes;
}

// Keeps the order of ids, so the callers check the order of the children as well as their names.
QStringList Names(const CompoundFile &cf, const QList<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << cf.Entry(id).name;
    return out;
}

class CompoundFileVersionTest : public testing::TestWithParam<int> {};

TEST_P(CompoundFileVersionTest, ReadsStoragesAndStreams)
{
    const QList<CfbNode> nodes = SampleNodes();
    const CfbLayout layout = BuildCfb(nodes, GetParam());
    ASSERT_TRUE(CompoundFile::HasSignature(layout.bytes));
    const CompoundFile cf(layout.bytes);
    EXPECT_EQ(cf.MajorVersion(), GetParam());
    EXPECT_EQ(cf.SectorSize(), GetParam() == 4 ? 4096 : 512);
    EXPECT_EQ(cf.Entry(CompoundFile::RootId).type, CfbEntryType::Root);
    // the order of the sibling tree: shorter names first, then upper-case order
    EXPECT_EQ(Names(cf, cf.Children(CompoundFile::RootId)),
              QStringList({"Empty", "1Table", "AtCutoff", "ObjectPool", "BelowCutoff", "WordDocument"}));
    for (int i = 0; i < kNodes; ++i) {
        const int id = i + 1;
        EXPECT_EQ(cf.Entry(id).name, nodes[i].name);
        EXPECT_EQ(cf.IsStorage(id), nodes[i].storage);
        if (!nodes[i].storage) {
            EXPECT_EQ(cf.ReadStream(id), nodes[i].data) << nodes[i].name.toStdString();
            // Lives until the comparison is done, so a view that rests on it stays valid.
            QByteArray holder;
            EXPECT_EQ(cf.StreamView(id, holder), nodes[i].data) << nodes[i].name.toStdString();
        }
    }
    // The cutoff itself: 4095 bytes go into the mini stream, 4096 bytes into ordinary sectors.
    // This confirms that the sample really exercises both read paths.
    EXPECT_TRUE(layout.mini[kBelow]);
    EXPECT_FALSE(layout.mini[kCutoff]);
    EXPECT_EQ(cf.Find(CompoundFile::RootId, u"worddocument"), kWord + 1);
    EXPECT_EQ(cf.Find(CompoundFile::RootId, u"_1234"), -1); // not a child of the root
    // Each step of a path ignores case, and the control character is part of the name to match.
    EXPECT_EQ(cf.FindPath(u"objectpool/_1234/\x01OLE"), kOle + 1);
    EXPECT_EQ(cf.FindPath(u"WordDocument/x"), -1);
    EXPECT_EQ(cf.FindPath(u""), CompoundFile::RootId);
    EXPECT_EQ(Names(cf, cf.Children(kPool + 1)), QStringList({"_1234"}));
    EXPECT_TRUE(cf.Children(kWord + 1).isEmpty());
    // A storage has no stream to read, and ids below zero or equal to the entry count are out of
    // range; all three raise the same error type.
    EXPECT_THROW(cf.ReadStream(kPool + 1), ECompoundFileError);
    EXPECT_THROW(cf.ReadStream(-1), ECompoundFileError);
    EXPECT_THROW(cf.ReadStream(cf.EntryCount()), ECompoundFileError);
}

INSTANTIATE_TEST_SUITE_P(Versions, CompoundFileVersionTest, testing::Values(3, 4));

TEST(CompoundFile, FollowsTheDifatChain)
{
    // 250 allocation table sectors: 109 in the header, the rest in two DIFAT sectors
    const QList<CfbNode> nodes = SampleNodes();
    const CfbLayout layout = BuildCfb(nodes, 3, 250);
    // 250 - 109 = 141 sectors are left for the DIFAT. A 512-byte sector holds 128 values, the last
    // of which links to the next sector, so 127 fit in the first and 14 in the second.
    ASSERT_EQ(layout.difatSectors.size(), 2);
    const CompoundFile cf(layout.bytes);
    EXPECT_EQ(cf.ReadStream(kWord + 1), nodes[kWord].data);
    EXPECT_EQ(cf.ReadStream(kOle + 1), nodes[kOle].data);
}

TEST(CompoundFile, LastSectorCutShortStillReads)
{
    QList<CfbNode> nodes = SampleNodes();
    nodes.append({QStringLiteral("Tail"), false, Bytes(5000, 9), -1}); // last: 5120 bytes of sectors
    CfbLayout layout = BuildCfb(nodes);
    // The 5000 bytes of Tail fill ten sectors, 5120 bytes, so 120 bytes at the end are padding.
    // Cutting 100 leaves the content whole but the last sector incomplete.
    layout.bytes.chop(100);
    const CompoundFile cf(layout.bytes);
    // Tail was appended last, at index size - 1, so its entry id equals the size of the list.
    EXPECT_EQ(cf.ReadStream(int(nodes.size())), nodes.last().data);
}

TEST(CompoundFile, Version3IgnoresTheHighHalfOfSizes)
{
    const QList<CfbNode> nodes = SampleNodes();
    CfbLayout layout = BuildCfb(nodes, 3);
    // The size field starts at 0x78 and is 64 bits wide, so this fills its upper half with junk.
    // Taken into account, it would make the stream impossibly long.
    layout.Set32(layout.EntryOffset(kWord + 1) + 0x7C, 0xDEADBEEF);
    EXPECT_EQ(CompoundFile(layout.bytes).ReadStream(kWord + 1), nodes[kWord].data);
}

// Tells where the error has to surface: in the constructor, or only when a stream is read.
enum Stage { AtOpen, AtRead };

struct DamageCase {
    const char *name;
    Stage stage;
    int difatFatSectors; // 0: the plain sample
    std::function<void(CfbLayout &)> damage;
};

class CompoundFileDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(CompoundFileDamageTest, EndsWithAnError)
{
    const DamageCase &c = GetParam();
    CfbLayout layout = BuildCfb(SampleNodes(), 3, c.difatFatSectors);
    c.damage(layout);
    if (c.stage == AtOpen) {
        EXPECT_THROW(CompoundFile cf(layout.bytes), ECompoundFileError);
        return;
    }
    // Built outside any EXPECT_THROW, so an error raised already at this point fails an AtRead
    // case.
    const CompoundFile cf(layout.bytes);
    // A stream read as a copy and one read in place fail alike.
    for (const bool inPlace : {false, true}) {
        bool failed = false;
        // One damaged stream is enough, as the others may still read well. Exceptions of another
        // type are not caught here and fail the test.
        for (int id = 0; id < cf.EntryCount(); ++id) {
            if (!cf.IsStream(id))
                continue;
            try {
                QByteArray holder;
                if (inPlace)
                    (void)cf.StreamView(id, holder);
                else
                    (void)cf.ReadStream(id);
            } catch (const ECompoundFileError &e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Damaged compound file: "))) << e.what();
                failed = true;
            }
        }
        // Checked once per read method, so a failure found by copying cannot hide one missed in
        // place.
        EXPECT_TRUE(failed) << (inPlace ? "in place" : "copied");
    }
}

// For a node in the mini stream this is a mini sector number, to be used with MiniFatEntryOffset,
// not FatEntryOffset.
uint32_t Start(const CfbLayout &l, int node)
{
    return l.start[node];
}

// Each row breaks one thing. StreamLongerThanChain claims 10000 + 1536 = 11536 bytes, which needs
// 23 sectors where the chain has 20. MiniSizeLongerThanChain claims 4000 bytes, still under the
// cutoff, so the stream stays in mini sectors but needs 63 of them instead of 8.
// DirectoryLinkToUnused points at entry 9, the first after the root and the eight nodes. Rows with
// 250 allocation table sectors need a DIFAT chain, or a full header list, to damage.
INSTANTIATE_TEST_SUITE_P(
    Table, CompoundFileDamageTest,
    testing::Values(
        DamageCase{"StreamChainLoops", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(Start(l, kWord) + 3), Start(l, kWord)); }},
        DamageCase{"StreamChainSelfLoop", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(Start(l, kWord)), Start(l, kWord)); }},
        DamageCase{"StreamChainPastEnd", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(Start(l, kWord)), 0x00FFFFFF); }},
        DamageCase{"StreamChainFreeMarker", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(Start(l, kWord) + 1), 0xFFFFFFFF); }},
        DamageCase{"StreamChainEndsEarly", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(Start(l, kWord) + 2), 0xFFFFFFFE); }},
        DamageCase{"StreamSizeAbsurd", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kWord + 1) + 0x78, 0xFFFFFFF0); }},
        DamageCase{"StreamLongerThanChain", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kWord + 1) + 0x78, 10000 + 512 * 3); }},
        DamageCase{"StreamStartPastEnd", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kWord + 1) + 0x74, 0x7FFFFFFF); }},
        DamageCase{
            "MiniChainLoops", AtRead, 0,
            [](CfbLayout &l) { l.Set32(l.MiniFatEntryOffset(Start(l, kTable) + 2), Start(l, kTable)); }},
        DamageCase{"MiniChainPastMiniStream", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.MiniFatEntryOffset(Start(l, kTable)), 100000); }},
        DamageCase{"MiniSizeLongerThanChain", AtRead, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kTable + 1) + 0x78, 4000); }},
        DamageCase{
            "MiniStreamChainLoops", AtRead, 0,
            [](CfbLayout &l) { l.Set32(l.FatEntryOffset(l.miniStreamSectors[1]), l.miniStreamSectors[0]); }},
        DamageCase{"MiniTableChainPastEnd", AtRead, 0, [](CfbLayout &l) { l.Set32(0x3C, 0x00FFFFFF); }},
        DamageCase{"DirectoryChainLoops", AtOpen, 0,
                   [](CfbLayout &l) { l.Set32(l.FatEntryOffset(l.dirSectors[0]), l.dirSectors[0]); }},
        DamageCase{"DirectoryStartPastEnd", AtOpen, 0, [](CfbLayout &l) { l.Set32(0x30, 0x00FFFFFF); }},
        DamageCase{"DirectorySelfCycle", AtOpen, 0,
                   [](CfbLayout &l) {
                       // the root's top child lists itself as its left sibling
                       const uint32_t top = uint32_t(uchar(l.bytes[l.EntryOffset(0) + 0x4C]));
                       // Only the lowest byte of the child link was read above, which is enough
                       // because the sample's entry ids go no higher than 8. Following left
                       // siblings from this entry would then never end.
                       l.Set32(l.EntryOffset(int(top)) + 0x44, top);
                   }},
        DamageCase{"DirectoryChildIsAncestor", AtOpen, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kObj + 1) + 0x4C, kPool + 1); }},
        DamageCase{"DirectoryLinksToRoot", AtOpen, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kObj + 1) + 0x4C, 0); }},
        DamageCase{"DirectoryLinkPastEnd", AtOpen, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kOle + 1) + 0x48, 5000); }},
        DamageCase{"DirectoryLinkToUnused", AtOpen, 0,
                   [](CfbLayout &l) { l.Set32(l.EntryOffset(kOle + 1) + 0x48, kNodes + 1); }},
        DamageCase{"RootIsNoRoot", AtOpen, 0, [](CfbLayout &l) { l.bytes[l.EntryOffset(0) + 0x42] = 1; }},
        DamageCase{"FatCountAbsurd", AtOpen, 0, [](CfbLayout &l) { l.Set32(0x2C, 0x10000000); }},
        DamageCase{"FatSectorPastEnd", AtOpen, 0, [](CfbLayout &l) { l.Set32(0x4C, 0x00FFFFFF); }},
        DamageCase{"FatSectorTwice", AtOpen, 250, [](CfbLayout &l) { l.Set32(0x50, l.fatSectors[0]); }},
        DamageCase{
            "DifatChainLoops", AtOpen, 250,
            [](CfbLayout &l) { l.Set32(l.SectorOffset(l.difatSectors[0]) + 127 * 4, l.difatSectors[0]); }},
        DamageCase{"DifatChainPastEnd", AtOpen, 250, [](CfbLayout &l) { l.Set32(0x44, 0x00FFFFFF); }},
        DamageCase{"DifatChainEndsEarly", AtOpen, 250,
                   [](CfbLayout &l) { l.Set32(l.SectorOffset(l.difatSectors[0]) + 127 * 4, 0xFFFFFFFE); }},
        DamageCase{"DifatCountTooSmall", AtOpen, 250, [](CfbLayout &l) { l.Set32(0x48, 1); }},
        DamageCase{"SectorShiftUnknown", AtOpen, 0, [](CfbLayout &l) { l.bytes[0x1E] = 13; }},
        DamageCase{"MiniShiftUnknown", AtOpen, 0, [](CfbLayout &l) { l.bytes[0x20] = 7; }},
        DamageCase{"ByteOrderWrong", AtOpen, 0, [](CfbLayout &l) { l.bytes[0x1C] = 0; }},
        DamageCase{"NoSignature", AtOpen, 0, [](CfbLayout &l) { l.bytes[0] = 'P'; }},
        DamageCase{"HeaderOnly", AtOpen, 0, [](CfbLayout &l) { l.bytes.truncate(512); }},
        DamageCase{"HeaderCut", AtOpen, 0, [](CfbLayout &l) { l.bytes.truncate(300); }},
        // the tables sit at the start: the streams past the cut fail when read
        DamageCase{"CutInHalf", AtRead, 0, [](CfbLayout &l) { l.bytes.truncate(l.bytes.size() / 2); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
