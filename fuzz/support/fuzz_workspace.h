#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The one folder a fuzz target may write into: a temporary folder made at the first use and
// removed when the process ends. The cache roots point into it and every cache's saving is off,
// so nothing a target does reaches the user's caches. Run-log output is dropped: the loaders'
// notices would drown the fuzzer's own lines and slow every run.
namespace fuzzws {

// The work folder, with a trailing "/"; also the peak and fingerprint cache root.
QString folder();

// Replaces the file at sPath with the bytes; false when it cannot be written.
bool writeFile(const QString& sPath, const uint8_t* pData, size_t uSize);

// A stand-in medium in the work folder ("a.wav", "b.wav", ...): a few bytes with a fixed
// modification time, so its cache name, and thus the names seeds use, never change.
QString mediaPath(const QString& sFileName);

} // namespace fuzzws
