#pragma once
// Messages over a Unix stream socket between two processes: each a frame of a 32-bit length
// (little-endian) and that many bytes, an open descriptor passed along with a frame when asked.
// The receiving side treats the other process as untrusted: a frame longer than its bound ends
// the conversation, and descriptors it did not ask for are closed at once.

#include <QByteArray>
#include <QByteArrayView>

#include <deque>

namespace qv {

// Writes one whole frame, waiting while the socket is full (on a non-blocking socket at most
// TimeoutMs between two pieces, -1: for as long as it takes); Descriptor (when not -1) travels
// with it (SCM_RIGHTS). False (errno set, ETIMEDOUT for the wait) when the other side is gone,
// does not take the frame in time, or the socket fails. Never raises SIGPIPE.
bool SendFrame(int Socket, QByteArrayView Payload, int Descriptor = -1, int TimeoutMs = -1);

// Appends Payload to Out as one frame, for sending several frames in one write (SendFramed).
void AppendFrame(QByteArray &Out, QByteArrayView Payload);
// Writes bytes made of whole frames (AppendFrame) as SendFrame writes one.
bool SendFramed(int Socket, QByteArrayView Frames, int TimeoutMs = -1);

class TFrameReceiver {
public:
    // Frames longer than MaxFrameBytes break the conversation. AcceptDescriptors false: every
    // descriptor that arrives is closed on arrival.
    TFrameReceiver(qint64 MaxFrameBytes, bool AcceptDescriptors);
    ~TFrameReceiver(); // closes the descriptors nobody took
    TFrameReceiver(const TFrameReceiver &) = delete;
    TFrameReceiver &operator=(const TFrameReceiver &) = delete;

    enum TState { Received, NothingYet, Closed, Failed, Broken };
    // One read of what the socket holds: on a blocking socket it waits for something, on a
    // non-blocking one it answers NothingYet when there is nothing. Closed when the other side
    // is gone (with a frame unfinished or not), Failed on another error of the socket, Broken
    // when the other side sent a frame over the bound or descriptors were lost (and from then
    // on).
    TState Receive(int Socket);
    // Takes the next whole frame received so far into Payload; false when there is none.
    bool NextFrame(QByteArray &Payload);
    // Whether a whole frame received so far waits to be taken.
    bool HasFrame() const { return !m_frames.empty(); }
    // Waits (blocking socket) until a whole frame is there: Received, or why not.
    TState ReceiveFrame(int Socket, QByteArray &Payload);
    // The oldest descriptor received and not taken yet (the caller closes it); -1 when none.
    int TakeDescriptor();
    // Whether bytes of a frame not yet complete are waiting.
    bool Unfinished() const { return !m_buffer.isEmpty(); }

private:
    const qint64 m_maxFrameBytes;
    const bool m_acceptDescriptors;
    QByteArray m_buffer;
    std::deque<QByteArray> m_frames;
    std::deque<int> m_descriptors;
    bool m_broken = false;
};

} // namespace qv
