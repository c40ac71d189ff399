#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

class MediaFile;
class MediaLink;
class Sequence;

// The sequences read from one XML file and the media links made while
// reading it. Holds one reference of each sequence and owns the links. Clear
// or destroy it before the media files go: links save their caches through
// their files.
class Project {
public:
    Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;
    virtual ~Project();

    // Appends the sequence, taking over the caller's reference.
    virtual void addSequence(Sequence* pSequence);
    // Releases every sequence and deletes every media link.
    void clear();

    uint32_t sequenceCount() const { return static_cast<uint32_t>(m_sequences.size()); }
    Sequence* sequenceAt(uint32_t uIndex) const { return m_sequences[uIndex]; }
    // -1 when the sequence is not in the project.
    int32_t indexOfSequence(const Sequence* pSequence) const;

    // A new link on pFile, owned by the project and appended to its links.
    MediaLink* addMediaLink(MediaFile* pFile);
    // A new link like pSource (same file, information and uid, no id),
    // owned by the project and appended to its links.
    MediaLink* addMediaLinkCopy(const MediaLink* pSource);
    uint32_t mediaLinkCount() const { return static_cast<uint32_t>(m_mediaLinks.size()); }
    MediaLink* mediaLinkAt(uint32_t uIndex) const { return m_mediaLinks[uIndex]; }
    // The first link, in creation order, with that id; null when none.
    MediaLink* findMediaLink(const QString& sId) const;

private:
    std::vector<Sequence*> m_sequences;
    std::deque<MediaLink*> m_mediaLinks;
};
