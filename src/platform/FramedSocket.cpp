#include "platform/FramedSocket.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kMaxDescriptorsPerRead = 4;

void PutLength(char *out, quint32 n)
{
    for (int i = 0; i < 4; ++i)
        out[i] = char((n >> (8 * i)) & 0xff);
}

quint32 GetLength(const char *in)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(quint8(in[i])) << (8 * i);
    return n;
}

// Sends Bytes whole (the descriptor with the first piece).
bool SendAll(int Socket, const char *Bytes, size_t Size, int Descriptor, int TimeoutMs)
{
    bool descriptorSent = Descriptor < 0;
    while (Size > 0) {
        iovec io{const_cast<char *>(Bytes), Size};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (!descriptorSent) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            cmsghdr *c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &Descriptor, sizeof(int));
        }
        const ssize_t sent = ::sendmsg(Socket, &msg, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{Socket, POLLOUT, 0};
                const int ready = ::poll(&p, 1, TimeoutMs);
                if (ready > 0 || (ready < 0 && errno == EINTR))
                    continue;
                if (ready == 0)
                    errno = ETIMEDOUT;
            }
            return false;
        }
        descriptorSent = true;
        Bytes += sent;
        Size -= size_t(sent);
    }
    return true;
}

} // namespace

bool SendFrame(int Socket, QByteArrayView Payload, int Descriptor, int TimeoutMs)
{
    if (Payload.size() > qsizetype(0xffffffffu)) {
        errno = EMSGSIZE;
        return false;
    }
    // One write for a small frame, so that it arrives in one piece.
    if (Payload.size() <= 64 * 1024) {
        QByteArray frame(4 + Payload.size(), Qt::Uninitialized);
        PutLength(frame.data(), quint32(Payload.size()));
        if (!Payload.isEmpty())
            std::memcpy(frame.data() + 4, Payload.data(), size_t(Payload.size()));
        return SendAll(Socket, frame.constData(), size_t(frame.size()), Descriptor, TimeoutMs);
    }
    char head[4];
    PutLength(head, quint32(Payload.size()));
    return SendAll(Socket, head, 4, Descriptor, TimeoutMs) &&
           SendAll(Socket, Payload.data(), size_t(Payload.size()), -1, TimeoutMs);
}

void AppendFrame(QByteArray &Out, QByteArrayView Payload)
{
    char head[4];
    PutLength(head, quint32(Payload.size()));
    Out.append(head, 4);
    Out.append(Payload.data(), Payload.size());
}

bool SendFramed(int Socket, QByteArrayView Frames, int TimeoutMs)
{
    return SendAll(Socket, Frames.data(), size_t(Frames.size()), -1, TimeoutMs);
}

TFrameReceiver::TFrameReceiver(qint64 MaxFrameBytes, bool AcceptDescriptors)
    : m_maxFrameBytes(MaxFrameBytes), m_acceptDescriptors(AcceptDescriptors)
{
}

TFrameReceiver::~TFrameReceiver()
{
    for (int fd : m_descriptors)
        ::close(fd);
}

TFrameReceiver::TState TFrameReceiver::Receive(int Socket)
{
    if (m_broken)
        return Broken;
    char bytes[64 * 1024];
    iovec io{bytes, sizeof(bytes)};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptorsPerRead)] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t got;
    do
        got = ::recvmsg(Socket, &msg, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return NothingYet;
        // A process that ends with bytes unread resets the connection.
        return errno == ECONNRESET ? Closed : Failed;
    }
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0))
            continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (m_acceptDescriptors)
                m_descriptors.push_back(fd);
            else
                ::close(fd);
        }
    }
    if ((msg.msg_flags & MSG_CTRUNC) && m_acceptDescriptors)
        m_broken = true; // descriptors were lost on the way
    if (got == 0)
        return Closed;
    m_buffer.append(bytes, qsizetype(got));
    while (m_buffer.size() >= 4) {
        const quint32 length = GetLength(m_buffer.constData());
        if (qint64(length) > m_maxFrameBytes) {
            m_broken = true;
            return Broken;
        }
        if (m_buffer.size() < 4 + qsizetype(length))
            break;
        m_frames.push_back(m_buffer.mid(4, qsizetype(length)));
        m_buffer.remove(0, 4 + qsizetype(length));
    }
    return m_broken ? Broken : Received;
}

bool TFrameReceiver::NextFrame(QByteArray &Payload)
{
    if (m_frames.empty())
        return false;
    Payload = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

TFrameReceiver::TState TFrameReceiver::ReceiveFrame(int Socket, QByteArray &Payload)
{
    while (!NextFrame(Payload)) {
        const TState state = Receive(Socket);
        if (state != Received)
            return state;
    }
    return Received;
}

int TFrameReceiver::TakeDescriptor()
{
    if (m_descriptors.empty())
        return -1;
    const int fd = m_descriptors.front();
    m_descriptors.pop_front();
    return fd;
}

} // namespace qv
