#pragma once
// Buffers a scan worker keeps from one file to the next. Reading a file needs a few large
// buffers (the bytes of a block, its decoded text, the lines under test); made fresh for every
// file, each is given back to the system when the file ends and its pages are touched anew for
// the next file. A worker that owns a TWorkerBuffers for its whole life (installed on its thread
// with TWorkerBuffersScope) lends the same buffers to file after file instead: they grow when a
// file needs more and are let go only when far larger than what files have needed lately.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

// The bytes a buffer holds on to, and how it is emptied for its next use with that memory kept.
inline qint64 BufferBytes(const QByteArray &b)
{
    return b.capacity();
}
inline qint64 BufferBytes(const QString &s)
{
    return qint64(s.capacity()) * qint64(sizeof(QChar));
}
inline void EmptyForReuse(QByteArray &b)
{
    b.resize(0);
}
inline void EmptyForReuse(QString &s)
{
    s.resize(0);
}

class TWorkerBuffers {
public:
    // A buffer given back that is larger than this and more than kFarLarger times the typical
    // size given back lately is let go (the one huge line of one file does not stay for good).
    static constexpr qint64 kAlwaysKept = qint64(1) << 20;
    static constexpr qint64 kFarLarger = 4;
    // Buffers of one kind kept at once: as many as files nest in files on one worker, roughly.
    static constexpr size_t kMaxFreePerKind = 8;

    TWorkerBuffers() = default;
    TWorkerBuffers(const TWorkerBuffers &) = delete;
    TWorkerBuffers &operator=(const TWorkerBuffers &) = delete;

    // The buffers installed on the calling thread; null when it has none.
    static TWorkerBuffers *Current();

    // A buffer of kind B: one given back before (empty, its memory kept), else a new one.
    template <class B> B Take()
    {
        TPool<B> &pool = PoolOf<B>();
        if (pool.Free.empty())
            return B();
        B b = std::move(pool.Free.back());
        pool.Free.pop_back();
        return b;
    }

    // Takes a buffer back for a later Take, unless it is far larger than recent needs.
    template <class B> void GiveBack(B &&b)
    {
        TPool<B> &pool = PoolOf<B>();
        const qint64 bytes = BufferBytes(b);
        pool.Typical += (bytes - pool.Typical) / 8;
        if (pool.Free.size() >= kMaxFreePerKind || (bytes > kAlwaysKept && bytes > kFarLarger * pool.Typical))
            return; // b goes, with its memory
        EmptyForReuse(b);
        pool.Free.push_back(std::move(b));
    }

    // The bytes held by the buffers waiting to be lent again, of kind B.
    template <class B> qint64 KeptBytes()
    {
        qint64 total = 0;
        for (const B &b : PoolOf<B>().Free)
            total += BufferBytes(b);
        return total;
    }

private:
    struct TPoolBase {
        virtual ~TPoolBase() = default;
    };
    template <class B> struct TPool final : TPoolBase {
        std::vector<B> Free;
        qint64 Typical = 0; // a running mean of the sizes given back
    };
    template <class B> TPool<B> &PoolOf()
    {
        std::unique_ptr<TPoolBase> &p = m_pools[std::type_index(typeid(B))];
        if (!p)
            p = std::make_unique<TPool<B>>();
        return static_cast<TPool<B> &>(*p);
    }

    std::unordered_map<std::type_index, std::unique_ptr<TPoolBase>> m_pools;

    friend class TWorkerBuffersScope;
    static TWorkerBuffers *&Installed();
};

// Installs Buffers on the calling thread while it lives (scopes nest; the newest is lent from).
class TWorkerBuffersScope {
public:
    explicit TWorkerBuffersScope(TWorkerBuffers &Buffers);
    ~TWorkerBuffersScope();
    TWorkerBuffersScope(const TWorkerBuffersScope &) = delete;
    TWorkerBuffersScope &operator=(const TWorkerBuffersScope &) = delete;

private:
    TWorkerBuffers *m_before;
};

// A buffer of kind B for as long as this lives: lent by the thread's worker buffers when it has
// some (and given back at the end), else a buffer of its own.
template <class B> class TLentBuffer {
public:
    TLentBuffer() : m_owner(TWorkerBuffers::Current())
    {
        if (m_owner)
            m_buffer = m_owner->Take<B>();
    }
    ~TLentBuffer()
    {
        if (m_owner)
            m_owner->GiveBack(std::move(m_buffer));
    }
    TLentBuffer(const TLentBuffer &) = delete;
    TLentBuffer &operator=(const TLentBuffer &) = delete;

    B &operator*() { return m_buffer; }
    B *operator->() { return &m_buffer; }

private:
    TWorkerBuffers *m_owner;
    B m_buffer;
};

} // namespace qv
