#pragma once
// The File Information Block at the start of a Word binary document's main stream: where the
// text, the piece table and the stories are, in the three layouts the reader knows (Word 97 and
// later, Word 6 / 95, Word 2).

#include <QByteArrayView>

#include <cstdint>

namespace qv {

// The fields of the Word 97 block, with its names and in its order. A layout that lacks a
// field leaves it 0.
struct TFIB {
    // The 32-byte base.
    uint16_t wIdent = 0;
    uint16_t Version = 0; // nFib
    uint16_t ProductVersion = 0;
    uint16_t lID = 0;
    uint16_t pnNext = 0;
    uint8_t Flag = 0;       // bit 2: fComplex
    uint8_t Encryption = 0; // bit 0: fEncrypted, bit 1: fWhichTblStm, bit 6: fFarEast
    uint16_t nFIBBack = 0;
    uint32_t IKey = 0;
    uint8_t Platform = 0;
    uint8_t fMac = 0;
    uint16_t chse = 0;
    uint16_t chsTables = 0;
    uint32_t fcMin = 0;
    uint32_t fcMac = 0;

    // The 16-bit words.
    uint16_t csw = 0;
    uint16_t wMagicCreated = 0;
    uint16_t wMagicRevised = 0;
    uint16_t wMagicCreatedPrivate = 0;
    uint16_t wMagicRevisedPrivate = 0;
    uint16_t pnFbpChpFirst_W6 = 0;
    uint16_t pnChpFirst_W6 = 0;
    uint16_t cpnBteChp_W6 = 0;
    uint16_t pnFbpPapFirst_W6 = 0;
    uint16_t pnPapFirst_W6 = 0;
    uint16_t cpnBtePap_W6 = 0;
    uint16_t pnFbpLvcFirst_W6 = 0;
    uint16_t pnLvcFirst_W6 = 0;
    uint16_t cpnBteLvc_W6 = 0;
    uint16_t lidFE = 0;

    // The 32-bit counts.
    uint16_t clw = 0;
    uint32_t cbMac = 0;
    uint32_t lProductCreated = 0;
    uint32_t lProductRevised = 0;
    uint32_t ccpText = 0;
    uint32_t ccpFtn = 0;
    uint32_t ccpHdr = 0;
    uint32_t ccpMcr = 0;
    uint32_t ccpAtn = 0;
    uint32_t ccpEdn = 0;
    uint32_t ccpTxbx = 0;
    uint32_t ccpHdrTxbx = 0;
    uint32_t pnFbpChpFirst = 0;
    uint32_t pnChpFirst = 0;
    uint32_t cpnBteChp = 0;
    uint32_t pnFbpPapFirst = 0;
    uint32_t pnPapFirst = 0;
    uint32_t cpnBtePap = 0;
    uint32_t pnFbpLvcFirst = 0;
    uint32_t pnLvcFirst = 0;
    uint32_t cpnBteLvc = 0;
    uint32_t fcIslandFirst = 0;
    uint32_t fcIslandLim = 0;

    // The offset/length pairs.
    uint16_t cfclcb = 0;
    uint32_t fcStshfOrig = 0;
    uint32_t lcbStshfOrig = 0;
    uint32_t fcStshf = 0;
    uint32_t lcbStshf = 0;
    uint32_t fcPlcffndRef = 0;
    uint32_t lcbPlcffndRef = 0;
    uint32_t fcPlcffndTxt = 0;
    uint32_t lcbPlcffndTxt = 0;
    uint32_t fcPlcfandRef = 0;
    uint32_t lcbPlcfandRef = 0;
    uint32_t fcPlcfandTxt = 0;
    uint32_t lcbPlcfandTxt = 0;
    uint32_t fcPlcfsed = 0;
    uint32_t lcbPlcfsed = 0;
    uint32_t fcPlcfpad = 0;
    uint32_t lcbPlcfpad = 0;
    uint32_t fcPlcfphe = 0;
    uint32_t lcbPlcfphe = 0;
    uint32_t fcSttbfglsy = 0;
    uint32_t lcbSttbfglsy = 0;
    uint32_t fcPlcfglsy = 0;
    uint32_t lcbPlcfglsy = 0;
    uint32_t fcPlcfhdd = 0;
    uint32_t lcbPlcfhdd = 0;
    uint32_t fcPlcfbteChpx = 0;
    uint32_t lcbPlcfbteChpx = 0;
    uint32_t fcPlcfbtePapx = 0;
    uint32_t lcbPlcfbtePapx = 0;
    uint32_t fcPlcfsea = 0;
    uint32_t lcbPlcfsea = 0;
    uint32_t fcSttbfffn = 0;
    uint32_t lcbSttbfffn = 0;
    uint32_t fcPlcffldMom = 0;
    uint32_t lcbPlcffldMom = 0;
    uint32_t fcPlcffldHdr = 0;
    uint32_t lcbPlcffldHdr = 0;
    uint32_t fcPlcffldFtn = 0;
    uint32_t lcbPlcffldFtn = 0;
    uint32_t fcPlcffldAtn = 0;
    uint32_t lcbPlcffldAtn = 0;
    uint32_t fcPlcffldMcr = 0;
    uint32_t lcbPlcffldMcr = 0;
    uint32_t fcSttbfbkmk = 0;
    uint32_t lcbSttbfbkmk = 0;
    uint32_t fcPlcfbkf = 0;
    uint32_t lcbPlcfbkf = 0;
    uint32_t fcPlcfbkl = 0;
    uint32_t lcbPlcfbkl = 0;
    uint32_t fcCmds = 0;
    uint32_t lcbCmds = 0;
    uint32_t fcPlcmcr = 0;
    uint32_t lcbPlcmcr = 0;
    uint32_t fcSttbfmcr = 0;
    uint32_t lcbSttbfmcr = 0;
    uint32_t fcPrDrvr = 0;
    uint32_t lcbPrDrvr = 0;
    uint32_t fcPrEnvPort = 0;
    uint32_t lcbPrEnvPort = 0;
    uint32_t fcPrEnvLand = 0;
    uint32_t lcbPrEnvLand = 0;
    uint32_t fcWss = 0;
    uint32_t lcbWss = 0;
    uint32_t fcDop = 0;
    uint32_t lcbDop = 0;
    uint32_t fcSttbfAssoc = 0;
    uint32_t lcbSttbfAssoc = 0;
    uint32_t fcClx = 0;
    uint32_t lcbClx = 0;
    uint32_t fcPlcfpgdFtn = 0;
    uint32_t lcbPlcfpgdFtn = 0;
    uint32_t fcAutosaveSource = 0;
    uint32_t lcbAutosaveSource = 0;
    uint32_t fcGrpXstAtnOwners = 0;
    uint32_t lcbGrpXstAtnOwners = 0;
    uint32_t fcSttbfAtnbkmk = 0;
    uint32_t lcbSttbfAtnbkmk = 0;
    uint32_t fcPlcfdoaMom = 0;
    uint32_t lcbPlcfdoaMom = 0;
    uint32_t fcPlcfdoaHdr = 0;
    uint32_t lcbPlcfdoaHdr = 0;
    uint32_t fcPlcspaMom = 0;
    uint32_t lcbPlcspaMom = 0;
    uint32_t fcPlcspaHdr = 0;
    uint32_t lcbPlcspaHdr = 0;
    uint32_t fcPlcfAtnbkf = 0;
    uint32_t lcbPlcfAtnbkf = 0;
    uint32_t fcPlcfAtnbkl = 0;
    uint32_t lcbPlcfAtnbkl = 0;
    uint32_t fcPms = 0;
    uint32_t lcbPms = 0;
    uint32_t fcFormFldSttbs = 0;
    uint32_t lcbFormFldSttbs = 0;
    uint32_t fcPlcfendRef = 0;
    uint32_t lcbPlcfendRef = 0;
    uint32_t fcPlcfendTxt = 0;
    uint32_t lcbPlcfendTxt = 0;
    uint32_t fcPlcffldEdn = 0;
    uint32_t lcbPlcffldEdn = 0;
    uint32_t fcPlcfpgdEdn = 0;
    uint32_t lcbPlcfpgdEdn = 0;
    uint32_t fcDggInfo = 0;
    uint32_t lcbDggInfo = 0;
    uint32_t fcSttbfRMark = 0;
    uint32_t lcbSttbfRMark = 0;
    uint32_t fcSttbCaption = 0;
    uint32_t lcbSttbCaption = 0;
    uint32_t fcSttbAutoCaption = 0;
    uint32_t lcbSttbAutoCaption = 0;
    uint32_t fcPlcfwkb = 0;
    uint32_t lcbPlcfwkb = 0;
    uint32_t fcPlcfspl = 0;
    uint32_t lcbPlcfspl = 0;
    uint32_t fcPlcftxbxTxt = 0;
    uint32_t lcbPlcftxbxTxt = 0;
    uint32_t fcPlcffldTxbx = 0;
    uint32_t lcbPlcffldTxbx = 0;
    uint32_t fcPlcfHdrtxbxTxt = 0;
    uint32_t lcbPlcfHdrtxbxTxt = 0;
    uint32_t fcPlcffldHdrTxbx = 0;
    uint32_t lcbPlcffldHdrTxbx = 0;
    uint32_t fcStwUser = 0;
    uint32_t lcbStwUser = 0;
    uint32_t fcSttbttmbd = 0;
    uint32_t lcbSttbttmbd = 0;
    uint32_t fcUnused = 0;
    uint32_t lcbUnused = 0;
    uint32_t fcPgdMother = 0;
    uint32_t lcbPgdMother = 0;
    uint32_t fcBkdMother = 0;
    uint32_t lcbBkdMother = 0;
    uint32_t fcPgdFtn = 0;
    uint32_t lcbPgdFtn = 0;
    uint32_t fcBkdFtn = 0;
    uint32_t lcbBkdFtn = 0;
    uint32_t fcPgdEdn = 0;
    uint32_t lcbPgdEdn = 0;
    uint32_t fcBkdEdn = 0;
    uint32_t lcbBkdEdn = 0;
    uint32_t fcSttbfIntlFld = 0;
    uint32_t lcbSttbfIntlFld = 0;
    uint32_t fcRouteSlip = 0;
    uint32_t lcbRouteSlip = 0;
    uint32_t fcSttbSavedBy = 0;
    uint32_t lcbSttbSavedBy = 0;
    uint32_t fcSttbFnm = 0;
    uint32_t lcbSttbFnm = 0;

    bool fComplex() const { return Flag & 0x04; }
    bool fEncrypted() const { return Encryption & 0x01; }
    bool fWhichTblStm() const { return Encryption & 0x02; }
    bool fFarEast() const { return Encryption & 0x40; }
};

// The layout family a block belongs to: 8 (Word 97 and later), 0 (nFib 103, read with the Word 97
// layout and its text taken as it lies), 5, 6, 7 (Word 6 / 95 layout), 2 (Word 2 layout).
int WordDocVersion(uint16_t wIdent, uint16_t nFib);

// Bytes a main stream needs for the block of a layout family.
int FibLayoutSize(int docVersion);

// Reads the block of the given layout family from the start of a main stream that holds at
// least FibLayoutSize(docVersion) bytes; fields the layout has beyond that are read when the
// stream holds them.
TFIB ReadFib(QByteArrayView mainStream, int docVersion);

} // namespace qv
