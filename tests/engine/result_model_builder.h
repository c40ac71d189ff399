#pragma once

#include "engine/synchro_sequence.h"
#include "media/peak_segment.h"

#include <QDateTime>
#include <QString>
#include <QThread>

#include <memory>
#include <vector>

class MediaFile;
class MediaLink;

namespace testmodel {

struct ClipDesc {
    ClipDesc(int32_t iStart, int32_t iDuration, uint32_t uPlacedStart = 0, const QString& sFile = QString())
        : start(iStart), duration(iDuration), placedStart(uPlacedStart), file(sFile)
    {
    }
    int32_t start;
    int32_t duration;
    uint32_t placedStart; // written into the placing record
    QString file;         // media file name; empty: "<track>_<n>.mov"
};

struct TrackDesc {
    uint32_t id = 0;
    uint32_t sourceType = SourceType::Common;
    std::vector<ClipDesc> clips;
};

// Builds a 25 fps result sequence from track descriptions, with one media file
// and link per distinct file name; owns the media and tears everything down.
class ResultModelBuilder {
public:
    ResultModelBuilder();
    ~ResultModelBuilder();

    // A new sequence (without a view unless bWithView) holding the tracks; its
    // view is made inside pTimelineParent.
    SynchroSequence* build(const std::vector<TrackDesc>& tracks, bool bWithView = false,
                           QWidget* pTimelineParent = nullptr);
    SynchroSequence* sequence() const { return m_pSequence; }
    // The clip at an order position of the track at a global index.
    SynchroClip* clip(uint32_t uTrack, int32_t iPos) const;

    MediaLink* linkFor(const QString& sFileName, const QDateTime& recordTime = QDateTime());
    // Gives the file peaks for stream 0 and its link a fingerprint cache that
    // names stream 0, as the timeline draws them; the file is created on disk
    // when bCreateFile (a file that does not exist shows as offline).
    void addPeaks(const QString& sFileName, const PeakSegment& segment, bool bCreateFile = true);
    // Creates the file of that name on disk (a clip's media file then exists).
    void createFile(const QString& sFileName);

    // A clip on no track showing that file.
    SynchroClip* newClip(const QString& sFileName, int32_t iStart, int32_t iDuration);

    // Releases the sequence and runs the deferred deletions of its view.
    void destroySequence();

private:
    SynchroSequence* m_pSequence = nullptr;
    QString m_sFolder;
    std::vector<std::unique_ptr<MediaFile>> m_files;
    std::vector<std::unique_ptr<MediaLink>> m_links;
    std::vector<QString> m_names;
};

// A new result sequence that builds no timeline view.
SynchroSequence* newSequenceWithoutView();

// Sends the posted events (queued signals, deferred deletions) of this thread.
void drainEvents();

} // namespace testmodel
