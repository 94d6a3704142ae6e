#pragma once
// Shared by the secure-storage fuzz targets: a header of the sealed formats names the cost of its
// key derivation; the targets lower it to the cheapest before reading, so that every input takes
// microseconds and the fuzzer reaches what comes after the key.

#include "core/Protection/KeyDerivation.h"
#include "core/Protection/SealedFormat.h"

#include <QByteArray>

namespace qvfuzz {

inline void CheapenSealedHeader(QByteArray &bytes)
{
    if (bytes.size() >= 16 && qv::IsSealed(bytes)) {
        const char cheap[8] = {1, 0, 0, 0, 8, 0, 0, 0}; // one pass, 8 KiB
        bytes.replace(8, 8, QByteArray(cheap, 8));
    }
}

} // namespace qvfuzz
