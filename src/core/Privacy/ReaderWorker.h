#pragma once
// The reader process: reads the files a scan hands it, one at a time, through their handlers,
// locked in (platform/ProcessSandbox.h) before it reads the first byte of any of them.

namespace qv {

// The exit status of a reader whose memory ran out (an allocation failed at its bound).
inline constexpr int kReaderOutOfMemoryExit = 101;
// The exit status of a reader that could not lock itself in, or was spoken to wrongly.
inline constexpr int kReaderSetupExit = 102;

// Runs the reader on Socket (a connected Unix stream socket, the only descriptor beyond the
// standard ones it keeps) until the scan closes it, and returns the process's exit status.
// The handler table must be filled first (RegisterFormatHandlers). Does not return when the
// scan closes the socket in the middle of a file: the process ends there.
int RunReaderWorker(int Socket);

} // namespace qv
