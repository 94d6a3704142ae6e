// Feeds arbitrary bytes to the mail handler as a ".eml" file, with the program's whole handler
// table behind it, so attachments and attached mails go on to their handlers. Every input must
// end in reports, never in a crash, and at most one failure for the mail itself.

#include "FuzzScan.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qvfuzz::ScanAsFile("fuzz_mail", QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                       QStringLiteral("/fuzz/m.eml"));
    return 0;
}
