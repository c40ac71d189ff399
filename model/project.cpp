/*
 * Keeps a project's sequences and media links in creation order: sequences are reference-counted
 * and released, links are owned and deleted, and lookups scan the containers linearly.
 */
#include "model/project.h"

#include "model/media_link.h"
#include "model/sequence.h"

#include <algorithm>

Project::~Project()
{
    clear();
}

void Project::addSequence(Sequence* pSequence)
{
    m_sequences.push_back(pSequence);
}

void Project::clear()
{
    // Sequences first: their clips point at the links.
    std::vector<Sequence*> sequences;
    // Swapping into a local first empties the member before any release runs, so the project
    // already holds no sequences while they are being released.
    sequences.swap(m_sequences);
    for (Sequence* pSequence : sequences)
        pSequence->release();
    std::deque<MediaLink*> links;
    links.swap(m_mediaLinks);
    for (MediaLink* pLink : links)
        delete pLink;
}

int32_t Project::indexOfSequence(const Sequence* pSequence) const
{
    const auto it = std::find(m_sequences.begin(), m_sequences.end(), pSequence);
    return it == m_sequences.end() ? -1 : static_cast<int32_t>(it - m_sequences.begin());
}

MediaLink* Project::addMediaLink(MediaFile* pFile)
{
    auto* pLink = new MediaLink(pFile);
    m_mediaLinks.push_back(pLink);
    return pLink;
}

MediaLink* Project::addMediaLinkCopy(const MediaLink* pSource)
{
    // clone() builds the copy; from here on the project owns it exactly as it owns a link made by
    // addMediaLink.
    MediaLink* pLink = pSource->clone();
    m_mediaLinks.push_back(pLink);
    return pLink;
}

MediaLink* Project::findMediaLink(const QString& sId) const
{
    for (MediaLink* pLink : m_mediaLinks) {
        if (pLink->id == sId)
            return pLink;
    }
    return nullptr;
}
