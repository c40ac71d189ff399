#pragma once

#include <atomic>

// Intrusive, atomic reference count of the model objects (clips, tracks,
// sequences, groups). A new object carries one reference, owned by its
// creator; whoever drops the count to zero deletes the object.
template <class T> class ReferenceCounter {
public:
    ReferenceCounter() = default;
    // A copy is a new object: it starts with its own single reference.
    ReferenceCounter(const ReferenceCounter&) : m_count(1) {}
    ReferenceCounter& operator=(const ReferenceCounter&) { return *this; }
    virtual ~ReferenceCounter() = default;

    virtual T* addRef()
    {
        m_count.fetch_add(1, std::memory_order_relaxed);
        return static_cast<T*>(this);
    }

    // Drops one reference; deletes the object when it was the last one.
    virtual void release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int refCount() const { return m_count.load(std::memory_order_acquire); }

protected:
    std::atomic<int> m_count{1};
};
