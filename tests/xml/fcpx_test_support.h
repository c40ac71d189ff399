#pragma once

#include "model/clip.h"
#include "model/sequence.h"

#include <QByteArray>
#include <QString>

#include <set>
#include <string>
#include <tuple>

namespace fcpxtest {

// A format "r1" (1920x1080 at 25 fps), an audio-video asset "r2" on /m/a.mov (60 s,
// stereo 48k) and an audio-only asset "r3" on /m/b.wav (60 s, stereo 48k).
QString standardResources();

// An FCPXML document of a version: resources where that version keeps them, one project
// named "P" with one sequence (its attributes and content as given). From 1.4 on the
// project stands in a library and event.
QByteArray document(const QString& sVersion, const QString& sResources, const QString& sSequenceAttributes,
                    const QString& sSequenceContent);

// One clip as a round trip must keep it: media path, type, start and in-point in frames of
// the sequence, the whole frames of its length, and the paths and types of its linked clips.
using ClipKey = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, std::string>;
std::multiset<ClipKey> clipKeys(const Sequence& sequence);

// Where MORVANTA_FCPXML_DTD_DIR holds the DTD of that version ("1.6": FCPXMLv1_6.dtd), the
// file must pass `xmllint --dtdvalid` against it; without the DTD nothing is checked.
void expectValidAgainstDtd(const QString& sPath, const QString& sVersion);

} // namespace fcpxtest
