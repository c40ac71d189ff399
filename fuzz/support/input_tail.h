#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads the fields, in order, from the last bytes of a fuzz input (as many as the fields take),
// so the fuzzer steers what a target adds to what it loaded; leaves them all as they are when
// the input is shorter.
template <typename... FieldsT>
void readInputTailT(const uint8_t* pData, size_t uSize, FieldsT&... fields)
{
    constexpr size_t kBytes = (sizeof(FieldsT) + ...);
    if (uSize < kBytes)
        return;
    const uint8_t* pField = pData + uSize - kBytes;
    ((std::memcpy(&fields, pField, sizeof(FieldsT)), pField += sizeof(FieldsT)), ...);
}
