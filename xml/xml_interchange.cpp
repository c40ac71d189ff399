/*
 * Routes XML import and export between two readers chosen by format, then repairs whatever was
 * imported. setProject must come before importing, exporting or fixing paths, because all three
 * use the one project pointer that is also handed to both readers. importFile clears the project
 * and media cache, tries one reader by suffix, and falls back to the other only when the root
 * element belongs to the other format. A successful import repairs each sequence, splits shared
 * relative media links and may warn once about stream-folder media. fixMissingMediaPaths gathers
 * clips whose media file no longer exists and hands them to the prompts object, or just counts the
 * missing files when there is none.
 */
#include "xml/xml_interchange.h"

#include "media/media_cache_manager.h"
#include "model/clip.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/sequence.h"
#include "model/texts.h"
#include "model/track.h"
#include "xml/import_prompts.h"
#include "xml/xml_fcp7.h"
#include "xml/xml_fcpx.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// std::map orders by key, so the fallback loop in importFile visits the formats in ascending code
// order.
std::map<int, XmlFormatInfo> formatTable()
{
    return {{XmlFormat::Fcp7, {XmlFormat::Fcp7, QStringLiteral("xml")}},
            {XmlFormat::FcpX, {XmlFormat::FcpX, QStringLiteral("fcpxml")}}};
}

} // namespace

QString questionTextXml(int iCode)
{
    return questionText(iCode);
}

XmlInterchange::XmlInterchange(MediaCacheManager* pMediaCacheManager, QWidget* pMainWindow)
    : m_mediaCacheManager(pMediaCacheManager), m_mainWindow(pMainWindow),
      m_fcp7(std::make_unique<XmlFcp7>(pMediaCacheManager)), m_fcpX(std::make_unique<XmlFcpX>(pMediaCacheManager)),
      m_formats(formatTable())
{
    m_fcp7->keepSourceNodes = true;
    m_fcpX->keepSourceNodes = true;
}

XmlInterchange::~XmlInterchange() = default;

void XmlInterchange::setProject(Project* pProject)
{
    m_project = pProject;
    m_fcp7->project = pProject;
    m_fcpX->project = pProject;
}

int XmlInterchange::importFile(const QString& sPath)
{
    if (!m_project)
        return ErrorCode::GeneralError;
    // Clearing happens before any reader runs, so a failed import leaves an empty project rather
    // than the previous one.
    m_project->clear();
    m_mediaCacheManager->clear();
    m_lastFormat = XmlFormat::None;

    // Both formats commonly end in "xml": such a file is offered to FCPXML first.
    const bool bXmlSuffix = QFileInfo(sPath).suffix() == m_formats.at(XmlFormat::Fcp7).suffix;
    // For "cut.xml" the suffix equals the Fcp7 suffix, so the FcpX reader goes first; "cut.fcpxml"
    // does not match and starts with the Fcp7 reader, relying on the fallback.
    const int iFirst = bXmlSuffix ? XmlFormat::FcpX : XmlFormat::Fcp7;
    int iResult = importWithFormat(iFirst, sPath);
    if (iResult >= 0) {
        m_lastFormat = iFirst;
    } else if (iResult == ErrorCode::NotFcp7Xmeml || iResult == ErrorCode::NotFcpxXml) {
        // Only a root element of the other format is worth a second reader.
        for (const auto& entry : m_formats) {
            if (entry.first == iFirst)
                continue;
            // iResult is overwritten on each attempt, so when every reader fails the caller gets
            // the last reader's error code.
            iResult = importWithFormat(entry.first, sPath);
            if (iResult >= 0) {
                m_lastFormat = entry.first;
                break;
            }
        }
    }
    // Logging needs a readable project, so it runs only after a reader succeeded.
    if (m_lastFormat != XmlFormat::None)
        logImport(sPath);
    return iResult;
}

int XmlInterchange::importWithFormat(int iFormat, const QString& sPath)
{
    int iResult = ErrorCode::GeneralError;
    if (iFormat == XmlFormat::Fcp7)
        iResult = m_fcp7->importFile(sPath);
    else if (iFormat == XmlFormat::FcpX)
        iResult = m_fcpX->importFile(sPath);
    // Repair runs only on a positive result; a zero or negative return leaves the project as the
    // reader left it.
    if (iResult > 0)
        repairImportedProject();
    return iResult;
}

int XmlInterchange::exportSequence(unsigned uSequenceIndex, int iFormat, const QString& sPath)
{
    // The controller passes 0xFFFFFFFF when it finds no export sequence.
    if (!m_project || uSequenceIndex >= m_project->sequenceCount())
        return ErrorCode::GeneralError;
    if (iFormat == XmlFormat::Fcp7)
        return m_fcp7->exportSequence(uSequenceIndex, sPath, true, true);
    if (iFormat == XmlFormat::FcpX)
        return m_fcpX->exportSequence(uSequenceIndex, sPath);
    return ErrorCode::GeneralError;
}

void XmlInterchange::logImport(const QString& sPath) const
{
    qDebug() << "Loaded " << m_lastFormat << ": " << sPath;
    for (uint32_t u = 0; u < m_project->sequenceCount(); ++u) {
        const Sequence* pSequence = m_project->sequenceAt(u);
        qDebug() << "Sequence" << pSequence->settings.name << "fps = " << Qt::fixed << qSetRealNumberPrecision(2)
                 << pSequence->settings.frameRate() << "videotracks = " << pSequence->trackCountOfKind(TrackKind::Video)
                 << "audiotracks = " << pSequence->trackCountOfKind(TrackKind::Audio);
    }
}

// Each sequence is repaired before its links are split, so splitting sees the tracks as they stand
// after repair.
void XmlInterchange::repairImportedProject()
{
    for (uint32_t u = 0; u < m_project->sequenceCount(); ++u) {
        Sequence* pSequence = m_project->sequenceAt(u);
        pSequence->repairAfterImport();
        splitSharedMediaLinks(pSequence);
    }
    // Merging mono tracks deletes clips; the writer must not meet them again.
    m_fcp7->dropClipRefsOffProject();
    warnBdmvStreamMedia();
}

void XmlInterchange::splitSharedMediaLinks(Sequence* pSequence)
{
    // Clips of one sequence that share a link to a relative media path are separate uses
    // of the file: each use gets a link of its own, shared only with its linked clips.
    for (Track* pTrack : pSequence->allTracks) {
        // Marks are reset first so that marks left by an earlier pass cannot make a clip be
        // skipped.
        for (Clip* pClip : pTrack->clips())
            pClip->mark = 0;
    }
    QHash<MediaLink*, int> uses;
    for (Track* pTrack : pSequence->allTracks) {
        for (Clip* pClip : pTrack->clips()) {
            // A marked clip has already been given its link, either by a split or by a linked
            // partner, so it is skipped.
            if (pClip->mark || !pClip->mediaLink || !pClip->mediaLink->file())
                continue;
            MediaLink* pLink = pClip->mediaLink;
            MediaFile* pFile = pLink->file();
            if (pFile->fileInfo().isRelative()) {
                if (uses.contains(pLink)) {
                    // The media cache manager never matches a relative path with a file it holds,
                    // so the new use is put on the same media file directly.
                    MediaLink* pSplit = m_project->addMediaLinkCopy(pLink);
                    if (!pLink->id.isEmpty())
                        pSplit->id = QStringLiteral("%1_d%2").arg(pLink->id).arg(++uses[pLink]);
                    pClip->mediaLink = pSplit;
                    // auxIndex is reset to -1 whenever a clip changes link.
                    pClip->auxIndex = -1;
                    pClip->mark = 1;
                } else {
                    uses.insert(pLink, 1);
                }
            }
            // The parts of one recording share its use; a partner recorded on another file
            // (double-system sound) keeps its own link.
            for (Clip* pLinked : pClip->linkedClips) {
                // Only partners whose link points at the same media file adopt the clip's link.
                if (!pLinked->mediaLink || pLinked->mediaLink->file() != pFile)
                    continue;
                pLinked->mediaLink = pClip->mediaLink;
                pLinked->auxIndex = -1;
                pLinked->mark = 1;
            }
        }
    }
}

void XmlInterchange::warnBdmvStreamMedia()
{
    for (const MediaFile* pFile : m_mediaCacheManager->files()) {
        // A file named "00001.m2ts" matches when its absolute path contains
        // "/BDMV/STREAM/00001.m2ts".
        const QString sStreamFile = QStringLiteral("/BDMV/STREAM/") + pFile->fileInfo().fileName();
        if (!pFile->fileInfo().absoluteFilePath().contains(sStreamFile))
            continue;
        const QString sText = questionTextXml(QuestionCode::BdmvStreamMedia);
        if (m_prompts)
            m_prompts->warning(sText);
        else
            qDebug().noquote() << "WARNING msgbox: " + sText;
        // Returning after the first match means at most one warning is shown per import.
        return;
    }
}

// Returns 1 when nothing is missing. Otherwise it returns the prompt's result, or 0 with
// iInvalidCount set to the number of distinct missing files.
int XmlInterchange::fixMissingMediaPaths(const QString& sXmlFolder, int& iInvalidCount, unsigned uSequenceIndex)
{
    std::vector<Clip*> missing;
    QSet<const Clip*> seen;
    QSet<const MediaFile*> missingFiles;
    // kAllSequences selects every sequence; any other value restricts the scan to that one index.
    const bool bAll = uSequenceIndex == kAllSequences;
    for (uint32_t u = 0; m_project && u < m_project->sequenceCount(); ++u) {
        if (!bAll && u != uSequenceIndex)
            continue;
        for (const Track* pTrack : m_project->sequenceAt(u)->allTracks) {
            for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
                Clip* pClip = pTrack->orderedClip(i);
                const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
                // Asked afresh: a file may have appeared since the path was read.
                if (!pFile || QFileInfo::exists(pFile->fileInfo().absoluteFilePath()) || seen.contains(pClip))
                    continue;
                // The seen set keeps a clip from being listed twice.
                seen.insert(pClip);
                missing.push_back(pClip);
                // Counting files rather than clips means two clips on one missing file count as
                // one.
                missingFiles.insert(pFile);
            }
        }
    }
    if (missing.empty()) {
        iInvalidCount = 0;
        return 1;
    }
    if (m_prompts)
        return m_prompts->runPathFixer(sXmlFolder, missing, iInvalidCount);
    iInvalidCount = missingFiles.size();
    return 0;
}
