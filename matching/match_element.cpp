/*
 * Converts a MatchElement to and from its 36-byte little-endian stored image, field by field at
 * fixed offsets. Floats are carried as their raw 32-bit patterns through memcpy, so neither value
 * conversion nor host byte order changes them.
 */
#include "matching/match_element.h"

#include <QtEndian>
#include <cstring>

namespace {

void putFloat(char* pOut, float fValue)
{
    quint32 bits;
    std::memcpy(&bits, &fValue, sizeof bits);
    qToLittleEndian<quint32>(bits, pOut);
}

float takeFloat(const char* pIn)
{
    const quint32 bits = qFromLittleEndian<quint32>(pIn);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void MatchElement::toBytes(char* pOut) const
{
    qToLittleEndian<qint32>(shift, pOut);
    putFloat(pOut + 4, grade);
    putFloat(pOut + 8, matchRate);
    qToLittleEndian<quint16>(count, pOut + 12);
    // Bytes 14 and 15 are always written as zero, whatever the padding field holds.
    qToLittleEndian<quint16>(0, pOut + 14);
    putFloat(pOut + 16, area);
    putFloat(pOut + 20, maxRate);
    putFloat(pOut + 24, clarity);
    putFloat(pOut + 28, advVotes);
    putFloat(pOut + 32, advRate);
}

MatchElement MatchElement::fromBytes(const char* pIn)
{
    MatchElement element;
    element.shift = qFromLittleEndian<qint32>(pIn);
    element.grade = takeFloat(pIn + 4);
    element.matchRate = takeFloat(pIn + 8);
    element.count = qFromLittleEndian<quint16>(pIn + 12);
    // Bytes 14 and 15 are not read, so padding keeps its default 0.
    element.area = takeFloat(pIn + 16);
    element.maxRate = takeFloat(pIn + 20);
    element.clarity = takeFloat(pIn + 24);
    element.advVotes = takeFloat(pIn + 28);
    element.advRate = takeFloat(pIn + 32);
    return element;
}
