/*
 * Implements clip creation, copying and the shared lifetime of linked clips. linkWith keeps links
 * mutual, and the destructor and unlinkAll remove a clip from each partner's list. release and
 * unlinkAll hand a group to collectGroup, which walks it with linkGroupOf and deletes it only when
 * no member has a refCount of 1 or more.
 */
#include "model/clip.h"

#include "model/media_file.h"
#include "model/sequence.h"
#include "model/track.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_set>

namespace {

// The cap of a link list, the largest uint16_t. linkWith checks it on both sides before either
// list changes, so a link is never left one-sided.
constexpr size_t kMaxLinkedClips = std::numeric_limits<uint16_t>::max();

// Every clip reachable from pStart over links, pStart first.
std::vector<Clip*> linkGroupOf(Clip* pStart)
{
    std::vector<Clip*> group{pStart};
    std::unordered_set<const Clip*> seen{pStart};
    // Breadth-first walk: group grows while it is read, and seen stops the mutual links from
    // adding a clip twice.
    for (size_t u = 0; u < group.size(); ++u) {
        for (Clip* pPartner : group[u]->linkedClips) {
            if (seen.insert(pPartner).second)
                group.push_back(pPartner);
        }
    }
    return group;
}

void eraseFirst(std::vector<Clip*>& list, const Clip* pClip)
{
    const auto it = std::find(list.begin(), list.end(), pClip);
    if (it != list.end())
        list.erase(it);
}

} // namespace

Clip::Clip(const Clip& other)
    : BasicClipT(other), type(other.type), label(other.label), master(other.master), channelSystem(other.channelSystem)
{
}

Clip::~Clip()
{
    // Whoever deletes a linked clip directly still leaves no partner
    // pointing at it.
    for (Clip* pPartner : linkedClips)
        eraseFirst(pPartner->linkedClips, this);
}

Clip* Clip::create(int32_t iType)
{
    switch (iType) {
    case ClipType::Video:
        return new (std::nothrow) VideoClip();
    case ClipType::Audio:
        return new (std::nothrow) AudioClip();
    default:
        return new (std::nothrow) Clip();
    }
}

void Clip::release()
{
    // A count already at 0 or below is not decremented again. unlinkAll breaks the links and
    // deletes the clip if its count is still 0 or below.
    if (m_count.load(std::memory_order_acquire) <= 0) {
        // Kept only by its link group: the caller drops it for good.
        unlinkAll();
        return;
    }
    // Only the release that takes the count from 1 to 0 tries to collect the group, and the group
    // stays if another member is still referenced.
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        collectGroup(this);
}

void Clip::collectGroup(Clip* pStart)
{
    const std::vector<Clip*> group = linkGroupOf(pStart);
    for (const Clip* pClip : group) {
        if (pClip->refCount() >= 1)
            return;
    }
    // The lists are emptied before any delete, so no destructor walks into a member that is
    // already gone.
    for (Clip* pClip : group)
        pClip->linkedClips.clear();
    for (Clip* pClip : group)
        delete pClip;
}

void Clip::linkWith(Clip* pOther)
{
    if (!pOther || pOther == this)
        return;
    const bool bHere = isLinkedTo(pOther);
    const bool bThere = pOther->isLinkedTo(this);
    if ((!bHere && linkedClips.size() >= kMaxLinkedClips) || (!bThere && pOther->linkedClips.size() >= kMaxLinkedClips))
        return;
    if (!bHere)
        linkedClips.push_back(pOther);
    if (!bThere)
        pOther->linkedClips.push_back(this);
}

bool Clip::isLinkedTo(const Clip* pOther) const
{
    return std::find(linkedClips.begin(), linkedClips.end(), pOther) != linkedClips.end();
}

Clip* Clip::linkedClipOfType(int32_t iType) const
{
    for (Clip* pClip : linkedClips) {
        if (pClip->type == iType)
            return pClip;
    }
    return nullptr;
}

int32_t Clip::unlinkAll()
{
    std::vector<Clip*> partners;
    // Swapping the list out leaves this clip with no links, so the group walks below never reach
    // it and its own later delete touches no partner.
    partners.swap(linkedClips);
    for (Clip* pPartner : partners)
        eraseFirst(pPartner->linkedClips, this);

    // Partners that only the links kept alive die with their group, unless
    // another referenced clip still holds that group.
    std::vector<Clip*> orphans;
    for (Clip* pPartner : partners) {
        if (pPartner->refCount() < 1)
            orphans.push_back(pPartner);
    }
    while (!orphans.empty()) {
        Clip* pOrphan = orphans.back();
        orphans.pop_back();
        const std::vector<Clip*> group = linkGroupOf(pOrphan);
        // Members of the same group are dropped from orphans so that each group is collected once,
        // not deleted twice.
        for (const Clip* pMember : group)
            eraseFirst(orphans, pMember);
        collectGroup(pOrphan);
    }

    const int32_t iCount = refCount();
    if (iCount <= 0) {
        delete this;
        return 0;
    }
    return iCount;
}

ChannelSystem& Clip::updateChannelSystem(ChannelRefresh eRefresh)
{
    if (!mediaLink)
        return channelSystem;
    const MediaFile* pFile = mediaLink->file();
    if (eRefresh == ChannelRefresh::WhenUnset) {
        // WhenUnset refreshes only while layoutId is still -1, the value an AudioClip starts with,
        // and the file's info is valid. Never and any other value keep the current system.
        if (channelSystem.layoutId != kNumberedLayoutId || !pFile || !pFile->info()->valid)
            return channelSystem;
    } else if (eRefresh != ChannelRefresh::Always) {
        return channelSystem;
    }
    // A link whose info has audio wins over the file. With neither, the system is left as it was.
    if (mediaLink->info.hasAudio)
        channelSystem = mediaLink->info.channelSystem;
    else if (pFile)
        channelSystem = pFile->info()->channelSystem;
    return channelSystem;
}

AudioClip::AudioClip()
{
    type = ClipType::Audio;
    channelSystem.init(kNumberedLayoutId, ChannelRouting::Renumber, 0);
}
