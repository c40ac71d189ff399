#pragma once

#include <QHash>

// A table of values for ordered pairs of keys, kept as a two-level hash map
// (first key, then second key). A pair is found in either order; the sign
// tells which order it was stored in.
template <class Key, class Value> class BasicTableT {
public:
    virtual ~BasicTableT() = default;

    // The entry of (a, b): the one stored as (b, a) with sign -1 when there
    // is one, else the one stored as (a, b), made with Value() when missing,
    // with sign +1.
    Value& findOrInsert(const Key& a, const Key& b, int& iSign)
    {
        const auto outer = m_table.find(b);
        if (outer != m_table.end()) {
            const auto inner = outer->find(a);
            if (inner != outer->end()) {
                iSign = -1;
                return *inner;
            }
        }
        iSign = 1;
        return m_table[a][b];
    }

    void clear() { m_table.clear(); }

private:
    QHash<Key, QHash<Key, Value>> m_table;
};
