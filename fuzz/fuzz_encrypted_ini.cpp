// Reads arbitrary bytes as an encrypted password or note file (B + "2") with the password "pw":
// the authenticated block format when the bytes begin with its magic, else the IDEA format of
// earlier versions. A sealed header's key cost is lowered to the cheapest first (FuzzSealed.h),
// which makes the key check fail unless the seed was written with that cost.
#include "core/Protection/EncryptedIni.h"
#include "FuzzSealed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qvfuzz::CheapenSealedHeader(bytes);
    std::unique_ptr<qv::IniFile> ini;
    const int code = qv::OpenEncryptedIniBytes(bytes, QStringLiteral("pw"), ini);
    if ((code == 0) != (ini != nullptr))
        __builtin_trap(); // an INI exactly when loaded
    if (ini)
        (void)ini->toText();
    return 0;
}
