// Lists every member of arbitrary bytes taken as a ZIP archive and inflates each one.
#include "core/Documents/ZipContainer.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qv::TZipArchive zip;
    // Bytes that cannot be opened as an archive are an ordinary outcome, and there are no members
    // to try after that.
    try {
        zip.LoadFromBuffer(bytes);
    } catch (const qv::EDocumentError &) {
        return 0;
    }
    QStringList names;
    zip.GetFileNames(names);
    // Each member is tried separately, so one with damaged data does not stop the later ones from
    // being inflated.
    for (int i = 0; i < zip.Count(); ++i) {
        try {
            (void)zip.GetUncompressed(i);
        } catch (const qv::EDocumentError &) {
        }
    }
    // The second pass asks for members by name, which also drives the lookup with names taken from
    // the input.
    for (const QString &name : names) {
        try {
            (void)zip.DecompressFileName(name);
        } catch (const qv::EDocumentError &) {
        }
    }
    return 0;
}
