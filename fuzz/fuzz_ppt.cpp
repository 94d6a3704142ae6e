// Reads arbitrary bytes with the PowerPoint 97-2003 reader, through the office handler as a scan
// would. Bytes that begin like a compound file are read as they are. Otherwise the first byte
// holds the options, the next four the length of the "PowerPoint Document" stream that follows
// (cut to what there is), and the rest is the "Current User" stream; both are wrapped in a
// compound file, so the fuzzer reaches the records without having to build one.
//
// Option bits: 0 no "Current User" stream (the records are read one by one).
#include "FuzzScan.h"

#include "CfbWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("\xD0\xCF") && bytes.size() >= 5) {
        const uint8_t options = uint8_t(bytes[0]);
        const uint32_t declared = uint8_t(bytes[1]) | (uint8_t(bytes[2]) << 8) |
                                  (uint32_t(uint8_t(bytes[3])) << 16) | (uint32_t(uint8_t(bytes[4])) << 24);
        const QByteArray rest = bytes.mid(5);
        const qsizetype split = qsizetype(qMin<uint32_t>(declared, uint32_t(rest.size())));
        QList<qvtest::CfbNode> nodes{{"PowerPoint Document", false, rest.left(split), -1}};
        if (!(options & 1))
            nodes.append({"Current User", false, rest.mid(split), -1});
        bytes = qvtest::BuildCfb(nodes).bytes;
    }
    qvfuzz::ScanAsFile("fuzz_ppt", bytes, QStringLiteral("/fuzz/p.ppt"));
    return 0;
}
