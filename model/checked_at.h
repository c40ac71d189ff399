#pragma once

#include <stdexcept>

// Lookup that must find its key: a missing key is a programming error and
// raises the same out-of-range error that the standard hash map raises.
// For std::map and std::unordered_map.
template <class MapT, class KeyT> const typename MapT::mapped_type& checkedAt(const MapT& map, const KeyT& key)
{
    const auto it = map.find(key);
    if (it == map.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return it->second;
}
