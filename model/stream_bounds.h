#pragma once

#include <QDataStream>
#include <QIODevice>

// Whether iCount items of iBytesEach bytes can still follow in the stream: a
// count read from a cache file is checked with it before anything is allocated
// for it, so a corrupt or hostile count never asks for more than the file holds.
// A negative count never fits.
inline bool countFitsInStream(const QDataStream& in, qint64 iCount, qint64 iBytesEach)
{
    return iCount >= 0 && iCount * iBytesEach <= in.device()->bytesAvailable();
}
