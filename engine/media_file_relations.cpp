/*
 * Works out which media files were likely recorded one after another, from counters in their base
 * names and from runs within one folder. buildGroups forms template groups over the manager's
 * files sorted by name length and name, then chains over the files sorted by path; both builds
 * re-sort the manager's own list. Chain building asks compareFiles, which until the build finishes
 * answers from names and template groups alone. Once built, compareFiles answers from chain
 * indices and positions and caches that answer per file pair.
 */
#include "engine/media_file_relations.h"

#include "media/media_cache_manager.h"
#include "model/logging.h"
#include "model/media_file.h"

#include <algorithm>

namespace {

QString baseNameOf(const MediaFile* pFile)
{
    return pFile->fileInfo().completeBaseName();
}

int commonStartLength(const QString& sA, const QString& sB)
{
    const int iMax = std::min(sA.size(), sB.size());
    int k = 0;
    while (k < iMax && sA[k] == sB[k])
        ++k;
    return k;
}

// Whether the name cur may continue the template group whose last name is
// prev; on success the group's head and tail shrink to what cur shares.
bool continuesTemplate(FileNameTemplateGroup& group, const QString& sPrev, const QString& sCur)
{
    if (sCur.size() != sPrev.size())
        return false;
    if (sCur == sPrev)
        return true;
    // j stays above k, so the tail never takes the character after the head: head and tail A1X,
    // prev A1X and cur A2X give k = 1 and j = 1, so head becomes A and tail X; A3X then matches
    // head A and tail X and keeps both.
    const int k = commonStartLength(sCur, group.nameHead);
    const int iLast = sCur.size() - 1;
    const int iTailOffset = sCur.size() - group.nameTail.size();
    const int iBound = std::max(k + 1, iTailOffset);
    int j = iLast;
    while (j >= iBound && sCur[j] == group.nameTail[j - iTailOffset])
        --j;
    if (k == 0) {
        // A one-file group has no template yet to change at its first character.
        if (group.nameHead == sPrev)
            return false;
        if (sCur[0].unicode() != sPrev[0].unicode() + 1)
            return false;
    }
    // Without a shared end, the whole name must count up.
    if (j == iLast && !isCounterSuccessor(sPrev, sCur))
        return false;
    group.nameHead = sPrev.left(k);
    group.nameTail = sPrev.right(sPrev.size() - j - 1);
    return true;
}

void clearIfSingleName(FileNameTemplateGroup& group)
{
    // Equal head and tail mean no template was narrowed, so compareByName strips no tail for this
    // group.
    if (group.nameHead == group.nameTail) {
        group.nameHead.clear();
        group.nameTail.clear();
    }
}

} // namespace

MediaFileRelations::MediaFileRelations(MediaCacheManager* pManager) : m_pManager(pManager) {}

MediaFileRelations::~MediaFileRelations()
{
    clear();
}

void MediaFileRelations::buildGroups()
{
    // Answers of an earlier build would outlive the groups they came from.
    clear();
    // Template groups come first because chain building compares files by name through them.
    buildFileNameTemplateGroups();
    buildFileChains();
}

void MediaFileRelations::clear()
{
    m_templateGroups.clear();
    m_chains.clear();
    m_table.clear();
    m_bGroupsBuilt = false;
}

FileRelation MediaFileRelations::compareFiles(const MediaFile* pA, const MediaFile* pB)
{
    // A clip without a media file relates to nothing.
    if (pA == pB || !pA || !pB)
        return FileRelation::Same;
    int iSign = 1;
    FileCompareInfo& entry = m_table.findOrInsert(pA, pB, iSign);
    // The table keeps one entry per pair, seen from the pair's first file.
    const auto fromA = [iSign](FileRelation eRelation) { return iSign < 0 ? reversed(eRelation) : eRelation; };
    if (entry.relation != FileRelation::Unknown)
        return fromA(entry.relation);
    // Until buildFileChains finishes the flag is false, so comparisons made while chaining go by
    // name and store nothing in the entry.
    if (m_bGroupsBuilt) {
        int iPosA = -1;
        int iPosB = -1;
        const uint32_t uChainA = m_chains.findItem(pA, iPosA);
        const uint32_t uChainB = m_chains.findItem(pB, iPosB);
        if (uChainA != kNoGroup && uChainB != kNoGroup) {
            FileRelation eResult;
            if (uChainA != uChainB)
                eResult = uChainA < uChainB ? FileRelation::BeforeUnrelated : FileRelation::AfterUnrelated;
            else if (iPosB == iPosA + 1)
                eResult = FileRelation::DirectlyBefore;
            else if (iPosA == iPosB + 1)
                eResult = FileRelation::DirectlyAfter;
            else
                eResult = iPosA < iPosB ? FileRelation::BeforeInSeries : FileRelation::AfterInSeries;
            entry.relation = fromA(eResult);
            return eResult;
        }
    }
    // Every manager file ends up in some chain, so this is reached after a build only for files
    // that were not among them; these answers are not cached.
    return compareByName(pA, pB);
}

FileRelation MediaFileRelations::compareByName(const MediaFile* pA, const MediaFile* pB) const
{
    const QString sA = baseNameOf(pA);
    const QString sB = baseNameOf(pB);
    const int c = QString::compare(sA, sB, Qt::CaseInsensitive);
    if (c == 0)
        return FileRelation::Same;
    const FileNameTemplateGroup* pGroupA = m_templateGroups.groupOf(pA);
    // Files in different template groups are ordered by name alone; two files in no group both
    // give null and pass as one group.
    if (pGroupA != m_templateGroups.groupOf(pB))
        return c < 0 ? FileRelation::BeforeUnrelated : FileRelation::AfterUnrelated;
    // The shared tail is cut off and case ignored, so with tail X the names A2X and A3X are tested
    // as A2 and A3.
    const int iTail = pGroupA ? pGroupA->nameTail.size() : 0;
    const QString sNameA = sA.left(std::max(0, sA.size() - iTail)).toUpper();
    const QString sNameB = sB.left(std::max(0, sB.size() - iTail)).toUpper();
    if (c < 0)
        return isCounterSuccessor(sNameA, sNameB) ? FileRelation::DirectlyBefore : FileRelation::BeforeUnrelated;
    return isCounterSuccessor(sNameB, sNameA) ? FileRelation::DirectlyAfter : FileRelation::AfterUnrelated;
}

bool MediaFileRelations::shareGroup(const MediaFile* pA, const MediaFile* pB) const
{
    const FileNameTemplateGroup* pTemplate = m_templateGroups.groupOf(pA);
    if (pTemplate && pTemplate == m_templateGroups.groupOf(pB))
        return true;
    const ItemGroupT<const MediaFile>* pChain = m_chains.groupOf(pA);
    return pChain && pChain == m_chains.groupOf(pB);
}

void MediaFileRelations::buildFileNameTemplateGroups()
{
    const int iCount = m_pManager->count();
    if (iCount == 0)
        return;
    m_templateGroups.clear();
    // Length first puts names of equal length side by side, which continuesTemplate needs because
    // it rejects any change of length.
    m_pManager->sortFiles({MediaSortKey::FileNameLength, MediaSortKey::FileName, MediaSortKey::RecordTime});

    const MediaFile* pFirst = m_pManager->at(0);
    QString sPrev = baseNameOf(pFirst);
    FileNameTemplateGroup* pGroup = m_templateGroups.groupAt(m_templateGroups.createGroupWith(pFirst));
    pGroup->nameHead = sPrev;
    pGroup->nameTail = sPrev;
    for (int i = 1; i < iCount; ++i) {
        const MediaFile* pFile = m_pManager->at(i);
        const QString sCur = baseNameOf(pFile);
        if (!continuesTemplate(*pGroup, sPrev, sCur)) {
            clearIfSingleName(*pGroup);
            pGroup = m_templateGroups.groupAt(m_templateGroups.createGroup());
            pGroup->nameHead = sCur;
            pGroup->nameTail = sCur;
        }
        pGroup->addItem(pFile);
        sPrev = sCur;
    }
    clearIfSingleName(*pGroup);

    QString sLine = QStringLiteral("FILE NAME TEMPLATE GROUPS: ");
    for (const FileNameTemplateGroup* pEach : m_templateGroups.groups())
        sLine += pEach->nameHead + QLatin1Char(' ') + pEach->nameTail + QStringLiteral("; ");
    qCDebug(lcSynch).noquote() << sLine;
}

void MediaFileRelations::buildFileChains()
{
    m_pManager->sortFiles({MediaSortKey::AbsolutePath});
    m_chains.clear();
    const int iCount = m_pManager->count();
    for (int i = 0; i < iCount; ++i) {
        const MediaFile* pFile = m_pManager->at(i);
        const QString sFolder = pFile->fileInfo().absolutePath();
        bool bAppended = false;
        for (ItemGroupT<const MediaFile>* pChain : m_chains.groups()) {
            const MediaFile* pLast = pChain->items().back();
            // A file joins the first chain whose last file is in its folder and directly before
            // it; otherwise it starts a chain of its own.
            if (pLast->fileInfo().absolutePath() == sFolder &&
                compareFiles(pLast, pFile) == FileRelation::DirectlyBefore) {
                pChain->addItem(pFile);
                bAppended = true;
                break;
            }
        }
        if (!bAppended)
            m_chains.createGroupWith(pFile);
    }
    // Joining also runs before the flag is set, so its comparisons still go by name.
    joinChains();
    m_bGroupsBuilt = true;
}

void MediaFileRelations::joinChains()
{
    // Every merge removes one chain, so the walk ends.
    uint32_t i = 0;
    while (i < m_chains.groupCount()) {
        bool bMerged = false;
        for (uint32_t j = i + 1; j < m_chains.groupCount() && !bMerged; ++j) {
            // References are taken again for each j because a merge changes the set; after a merge
            // the loop stops before using them.
            const auto& chainI = m_chains.groupAt(i)->items();
            const auto& chainJ = m_chains.groupAt(j)->items();
            if (compareFiles(chainI.back(), chainJ.front()) == FileRelation::DirectlyBefore) {
                m_chains.mergeGroups(i, j, KeptGroup::First);
                bMerged = true;
            } else if (compareFiles(chainJ.back(), chainI.front()) == FileRelation::DirectlyBefore) {
                // Here j's end precedes i's start, so i's files are appended to j; removing i
                // moves the merged chain to j - 1 and brings another chain to index i, which is
                // checked again since i does not advance.
                m_chains.mergeGroups(j, i, KeptGroup::First);
                bMerged = true;
            }
        }
        if (!bMerged)
            ++i;
    }
}
