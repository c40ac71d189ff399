#pragma once

#include "model/app_version.h"

#include <QString>

#include <cstdint>

// The words an FCPXML version declares for a sequence's audio.

// "mono", "stereo" or "surround" for a channel layout; empty for a layout without a word.
// Versions before 1.4 know no "mono": a mono sound plays in their stereo sequence.
QString fcpxAudioLayoutWord(int32_t iLayoutId, const AppVersion& version);
// The declared rate nearest to iHz ("44.1k" for 44100 Hz, "32k" for 22050 Hz).
QString fcpxAudioRateWord(int32_t iHz);
