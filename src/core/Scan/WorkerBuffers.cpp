/*
 * Keeps one pointer per thread to the buffers being lent. A scope swaps its own in and puts the
 * previous one back when it ends.
 */
#include "core/Scan/WorkerBuffers.h"

namespace qv {

TWorkerBuffers *&TWorkerBuffers::Installed()
{
    thread_local TWorkerBuffers *installed = nullptr;
    return installed;
}

TWorkerBuffers *TWorkerBuffers::Current()
{
    return Installed();
}

TWorkerBuffersScope::TWorkerBuffersScope(TWorkerBuffers &Buffers) : m_before(TWorkerBuffers::Installed())
{
    TWorkerBuffers::Installed() = &Buffers;
}

TWorkerBuffersScope::~TWorkerBuffersScope()
{
    TWorkerBuffers::Installed() = m_before;
}

} // namespace qv
