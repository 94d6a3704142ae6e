/*
 * Decodes the File Information Block into one TFIB, whichever of three layouts the bytes use.
 * WordDocVersion turns the magic number and nFib into a layout family, FibLayoutSize gives the
 * bytes that family needs, and ReadFib then reads the common 32-byte base and hands over to the
 * reader of that layout. The layout readers share one table of offset/length pairs and differ in
 * where they place its entries. Reads go through a bounds-checked reader that yields 0 past the
 * end, so a short stream leaves fields at 0 and reports no error.
 */
#include "core/Documents/WordFib.h"

#include <iterator>

namespace qv {

namespace {

// Holds pointers to members, not to data, so one constant table can fill any TFIB. Both members of
// an entry must name the same pair.
struct TFcLcb {
    uint32_t TFIB::*fc;
    uint32_t TFIB::*lcb;
};

// The offset/length pairs in the order of the Word 97 block.
constexpr TFcLcb kPairs[] = {
    {&TFIB::fcStshfOrig, &TFIB::lcbStshfOrig},
    {&TFIB::fcStshf, &TFIB::lcbStshf},
    {&TFIB::fcPlcffndRef, &TFIB::lcbPlcffndRef},
    {&TFIB::fcPlcffndTxt, &TFIB::lcbPlcffndTxt},
    {&TFIB::fcPlcfandRef, &TFIB::lcbPlcfandRef},
    {&TFIB::fcPlcfandTxt, &TFIB::lcbPlcfandTxt},
    {&TFIB::fcPlcfsed, &TFIB::lcbPlcfsed},
    {&TFIB::fcPlcfpad, &TFIB::lcbPlcfpad},
    {&TFIB::fcPlcfphe, &TFIB::lcbPlcfphe},
    {&TFIB::fcSttbfglsy, &TFIB::lcbSttbfglsy},
    {&TFIB::fcPlcfglsy, &TFIB::lcbPlcfglsy},
    {&TFIB::fcPlcfhdd, &TFIB::lcbPlcfhdd},
    {&TFIB::fcPlcfbteChpx, &TFIB::lcbPlcfbteChpx},
    {&TFIB::fcPlcfbtePapx, &TFIB::lcbPlcfbtePapx},
    {&TFIB::fcPlcfsea, &TFIB::lcbPlcfsea},
    {&TFIB::fcSttbfffn, &TFIB::lcbSttbfffn},
    {&TFIB::fcPlcffldMom, &TFIB::lcbPlcffldMom},
    {&TFIB::fcPlcffldHdr, &TFIB::lcbPlcffldHdr},
    {&TFIB::fcPlcffldFtn, &TFIB::lcbPlcffldFtn},
    {&TFIB::fcPlcffldAtn, &TFIB::lcbPlcffldAtn},
    {&TFIB::fcPlcffldMcr, &TFIB::lcbPlcffldMcr},
    {&TFIB::fcSttbfbkmk, &TFIB::lcbSttbfbkmk},
    {&TFIB::fcPlcfbkf, &TFIB::lcbPlcfbkf},
    {&TFIB::fcPlcfbkl, &TFIB::lcbPlcfbkl},
    {&TFIB::fcCmds, &TFIB::lcbCmds},
    {&TFIB::fcPlcmcr, &TFIB::lcbPlcmcr},
    {&TFIB::fcSttbfmcr, &TFIB::lcbSttbfmcr},
    {&TFIB::fcPrDrvr, &TFIB::lcbPrDrvr},
    {&TFIB::fcPrEnvPort, &TFIB::lcbPrEnvPort},
    {&TFIB::fcPrEnvLand, &TFIB::lcbPrEnvLand},
    {&TFIB::fcWss, &TFIB::lcbWss},
    {&TFIB::fcDop, &TFIB::lcbDop},
    {&TFIB::fcSttbfAssoc, &TFIB::lcbSttbfAssoc},
    {&TFIB::fcClx, &TFIB::lcbClx},
    {&TFIB::fcPlcfpgdFtn, &TFIB::lcbPlcfpgdFtn},
    {&TFIB::fcAutosaveSource, &TFIB::lcbAutosaveSource},
    {&TFIB::fcGrpXstAtnOwners, &TFIB::lcbGrpXstAtnOwners},
    {&TFIB::fcSttbfAtnbkmk, &TFIB::lcbSttbfAtnbkmk},
    {&TFIB::fcPlcfdoaMom, &TFIB::lcbPlcfdoaMom},
    {&TFIB::fcPlcfdoaHdr, &TFIB::lcbPlcfdoaHdr},
    {&TFIB::fcPlcspaMom, &TFIB::lcbPlcspaMom},
    {&TFIB::fcPlcspaHdr, &TFIB::lcbPlcspaHdr},
    {&TFIB::fcPlcfAtnbkf, &TFIB::lcbPlcfAtnbkf},
    {&TFIB::fcPlcfAtnbkl, &TFIB::lcbPlcfAtnbkl},
    {&TFIB::fcPms, &TFIB::lcbPms},
    {&TFIB::fcFormFldSttbs, &TFIB::lcbFormFldSttbs},
    {&TFIB::fcPlcfendRef, &TFIB::lcbPlcfendRef},
    {&TFIB::fcPlcfendTxt, &TFIB::lcbPlcfendTxt},
    {&TFIB::fcPlcffldEdn, &TFIB::lcbPlcffldEdn},
    {&TFIB::fcPlcfpgdEdn, &TFIB::lcbPlcfpgdEdn},
    {&TFIB::fcDggInfo, &TFIB::lcbDggInfo},
    {&TFIB::fcSttbfRMark, &TFIB::lcbSttbfRMark},
    {&TFIB::fcSttbCaption, &TFIB::lcbSttbCaption},
    {&TFIB::fcSttbAutoCaption, &TFIB::lcbSttbAutoCaption},
    {&TFIB::fcPlcfwkb, &TFIB::lcbPlcfwkb},
    {&TFIB::fcPlcfspl, &TFIB::lcbPlcfspl},
    {&TFIB::fcPlcftxbxTxt, &TFIB::lcbPlcftxbxTxt},
    {&TFIB::fcPlcffldTxbx, &TFIB::lcbPlcffldTxbx},
    {&TFIB::fcPlcfHdrtxbxTxt, &TFIB::lcbPlcfHdrtxbxTxt},
    {&TFIB::fcPlcffldHdrTxbx, &TFIB::lcbPlcffldHdrTxbx},
    {&TFIB::fcStwUser, &TFIB::lcbStwUser},
    {&TFIB::fcSttbttmbd, &TFIB::lcbSttbttmbd},
    {&TFIB::fcUnused, &TFIB::lcbUnused},
    {&TFIB::fcPgdMother, &TFIB::lcbPgdMother},
    {&TFIB::fcBkdMother, &TFIB::lcbBkdMother},
    {&TFIB::fcPgdFtn, &TFIB::lcbPgdFtn},
    {&TFIB::fcBkdFtn, &TFIB::lcbBkdFtn},
    {&TFIB::fcPgdEdn, &TFIB::lcbPgdEdn},
    {&TFIB::fcBkdEdn, &TFIB::lcbBkdEdn},
    {&TFIB::fcSttbfIntlFld, &TFIB::lcbSttbfIntlFld},
    {&TFIB::fcRouteSlip, &TFIB::lcbRouteSlip},
    {&TFIB::fcSttbSavedBy, &TFIB::lcbSttbSavedBy},
    {&TFIB::fcSttbFnm, &TFIB::lcbSttbFnm},
};
// 73 pairs. The index of an entry sets its file offset in all three layouts, so inserting,
// removing or reordering one shifts every later field.
constexpr int kPairCount = int(std::size(kPairs));

// Pairs with these indexes take other places in the older layouts.
constexpr int kGlossaryPair = 9;   // fcSttbfglsy: absent from Word 2
constexpr int kDoaMomPair = 38;    // fcPlcfdoaMom: where Word 6 / 95 resume after the page numbers

// Little-endian access to the block by byte offset. A field that is not wholly inside the bytes
// reads as 0, never as a partial value: with 3 bytes left, U32 gives 0. The view does not own its
// bytes, so they must outlive the reader.
class TFieldReader {
public:
    explicit TFieldReader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool Has(int at, int size) const { return at >= 0 && at + size <= m_bytes.size(); }
    uint8_t U8(int at) const { return Has(at, 1) ? uint8_t(m_bytes[at]) : 0; }
    uint16_t U16(int at) const { return Has(at, 2) ? uint16_t(U8(at) | (U8(at + 1) << 8)) : 0; }
    uint32_t U32(int at) const
    {
        // The high half is widened before the shift; as a promoted int, a value of 0x8000 or more
        // would be shifted into the sign bit.
        return Has(at, 4) ? uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16) : 0;
    }

private:
    QByteArrayView m_bytes;
};

// Offsets 0 to 31 are read alike for every layout family, so this runs before the layout is
// chosen.
void ReadBase(const TFieldReader &r, TFIB &f)
{
    f.wIdent = r.U16(0);
    f.Version = r.U16(2);
    f.ProductVersion = r.U16(4);
    f.lID = r.U16(6);
    f.pnNext = r.U16(8);
    f.Flag = r.U8(10);
    f.Encryption = r.U8(11);
    f.nFIBBack = r.U16(12);
    f.IKey = r.U32(14);
    f.Platform = r.U8(18);
    f.fMac = r.U8(19);
    f.chse = r.U16(20);
    f.chsTables = r.U16(22);
    f.fcMin = r.U32(24);
    f.fcMac = r.U32(28);
}

// Fills one table entry from the 8 bytes at the given offset: the position first, its length 4
// bytes on.
void ReadPair(const TFieldReader &r, TFIB &f, int index, int at)
{
    f.*kPairs[index].fc = r.U32(at);
    f.*kPairs[index].lcb = r.U32(at + 4);
}

// The offsets are fixed: csw, clw and cfclcb are stored but do not steer the reading.
void ReadWord97(const TFieldReader &r, TFIB &f)
{
    f.csw = r.U16(32);
    // The array order is the file order. The 14 words fill 34 to 61, with lidFE at 34 + 2 * 13 =
    // 60, right before clw.
    uint16_t TFIB::*const words[] = {
        &TFIB::wMagicCreated,    &TFIB::wMagicRevised, &TFIB::wMagicCreatedPrivate,
        &TFIB::wMagicRevisedPrivate, &TFIB::pnFbpChpFirst_W6, &TFIB::pnChpFirst_W6,
        &TFIB::cpnBteChp_W6,     &TFIB::pnFbpPapFirst_W6, &TFIB::pnPapFirst_W6,
        &TFIB::cpnBtePap_W6,     &TFIB::pnFbpLvcFirst_W6, &TFIB::pnLvcFirst_W6,
        &TFIB::cpnBteLvc_W6,     &TFIB::lidFE};
    for (int i = 0; i < int(std::size(words)); ++i)
        f.*words[i] = r.U16(34 + 2 * i);
    f.clw = r.U16(62);
    // The 22 values fill 64 to 151; ccpText, at index 3, is read from 76.
    uint32_t TFIB::*const longs[] = {
        &TFIB::cbMac,         &TFIB::lProductCreated, &TFIB::lProductRevised, &TFIB::ccpText,
        &TFIB::ccpFtn,        &TFIB::ccpHdr,          &TFIB::ccpMcr,          &TFIB::ccpAtn,
        &TFIB::ccpEdn,        &TFIB::ccpTxbx,         &TFIB::ccpHdrTxbx,      &TFIB::pnFbpChpFirst,
        &TFIB::pnChpFirst,    &TFIB::cpnBteChp,       &TFIB::pnFbpPapFirst,   &TFIB::pnPapFirst,
        &TFIB::cpnBtePap,     &TFIB::pnFbpLvcFirst,   &TFIB::pnLvcFirst,      &TFIB::cpnBteLvc,
        &TFIB::fcIslandFirst, &TFIB::fcIslandLim};
    for (int i = 0; i < int(std::size(longs)); ++i)
        f.*longs[i] = r.U32(64 + 4 * i);
    // The pairs start right after this word, at 154. fcClx has index 33, so it comes from 154 + 8
    // * 33 = 418.
    f.cfclcb = r.U16(152);
    for (int i = 0; i < kPairCount; ++i)
        ReadPair(r, f, i, 154 + 8 * i);
}

// The counts of the older layouts sit at 52 on: ccpText, ccpFtn, ccpHdr, ccpMcr, ccpAtn, ccpEdn,
// ccpTxbx, ccpHdrTxbx (Word 2 keeps only the first five).
void ReadOlderCounts(const TFieldReader &r, TFIB &f, bool word2)
{
    f.cbMac = r.U32(32);
    f.ccpText = r.U32(52);
    f.ccpFtn = r.U32(56);
    f.ccpHdr = r.U32(60);
    f.ccpMcr = r.U32(64);
    f.ccpAtn = r.U32(68);
    // For Word 2 these three counts keep their 0.
    if (!word2) {
        f.ccpEdn = r.U32(72);
        f.ccpTxbx = r.U32(76);
        f.ccpHdrTxbx = r.U32(80);
    }
}

// The pairs come in two runs with page numbers between them. The first run, indexes 0 to 37, ends
// at 392, and the second resumes at 412 with index 38. fcClx lies in the first, at 88 + 8 * 33 =
// 352.
void ReadWord6(const TFieldReader &r, TFIB &f)
{
    ReadOlderCounts(r, f, false);
    for (int i = 0; i < kDoaMomPair; ++i)
        ReadPair(r, f, i, 88 + 8 * i);
    // These four are stored in the same fields that the Word 97 layout fills from its 32-bit
    // counts.
    f.pnChpFirst = r.U32(396);
    f.pnPapFirst = r.U32(400);
    f.cpnBteChp = r.U32(404);
    f.cpnBtePap = r.U32(408);
    for (int i = kDoaMomPair; i < kPairCount; ++i)
        ReadPair(r, f, i, 412 + 8 * (i - kDoaMomPair));
}

// Pair 9 is left out without a gap: pair 8 ends at 160 and pair 10 starts there, hence the extra -
// 1 in the second loop. fcClx comes from 160 + 8 * 23 = 344. Pair 9 and those from index 38 on
// stay 0.
void ReadWord2(const TFieldReader &r, TFIB &f)
{
    ReadOlderCounts(r, f, true);
    for (int i = 0; i < kGlossaryPair; ++i)
        ReadPair(r, f, i, 88 + 8 * i);
    // Word 2's block ends with the annotation bookmarks; what follows them is not Word 97's.
    for (int i = kGlossaryPair + 1; i < kDoaMomPair; ++i)
        ReadPair(r, f, i, 160 + 8 * (i - kGlossaryPair - 1));
}

} // namespace

// The magic number 0x37FE decides alone, whatever nFib says. A result of 0 is a layout family of
// its own, not a failure.
int WordDocVersion(uint16_t wIdent, uint16_t nFib)
{
    if (wIdent == 0x37FE)
        return 5;
    if (nFib < 101)
        return 2;
    switch (nFib) {
    case 101:
        return 6;
    case 103:
        return 0;
    case 104:
        return 7;
    default:
        return 8; // 102 and everything from 105 on
    }
}

// The least size that reaches the piece table's pair, fcClx, in the older layouts: 344 + 8 = 352
// for Word 2 and 352 + 8 = 360 for Word 6 / 95. For Word 97 it covers all pairs, 154 + 8 * 73 =
// 738.
int FibLayoutSize(int docVersion)
{
    switch (docVersion) {
    case 0:
    case 8:
        return 738; // through fcSttbFnm / lcbSttbFnm
    case 2:
        return 352; // through fcClx / lcbClx
    default:
        return 360; // Word 6 / 95: through fcClx / lcbClx
    }
}

// Trusts the caller's docVersion and does not compare it with the block's own nFib. The result
// holds copies only, so it stays valid after the stream's bytes are gone.
TFIB ReadFib(QByteArrayView mainStream, int docVersion)
{
    const TFieldReader r(mainStream);
    TFIB f;
    ReadBase(r, f);
    // The families must be grouped as in FibLayoutSize, or the size checked would belong to
    // another layout. 5, 6, 7 and any unknown number take the Word 6 / 95 layout.
    switch (docVersion) {
    case 0:
    case 8:
        ReadWord97(r, f);
        break;
    case 2:
        ReadWord2(r, f);
        break;
    default:
        ReadWord6(r, f);
        break;
    }
    return f;
}

} // namespace qv
