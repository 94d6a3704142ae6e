#pragma once
// The macro project a Word binary document keeps in its "Macros" storage: the project
// description, the module list of "_VBA_PROJECT" and the compressed source of each module.

#include "core/Documents/WordDocumentBase.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace qv {

// The source of a module: the compressed container that starts at data (its signature byte
// 1, then chunks of at most 4096 decompressed bytes each, with literal bytes and copy tokens).
// Decompression stops at the first damaged chunk, keeping what came before; at most maxBytes
// are produced.
QByteArray DecompressVbaContainer(QByteArrayView data, qsizetype maxBytes);

// Reads the entries and modules of a "_VBA_PROJECT" stream into items: new items are added,
// existing ones (by position) are filled with their module's name, identifier and source
// offset. Stops quietly where the stream ends or holds something that cannot be a module list.
void ReadVbaProjectStream(QByteArrayView stream, QList<TVBAProjectItem> &items);

} // namespace qv
