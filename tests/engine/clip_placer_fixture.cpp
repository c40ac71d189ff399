/*
 * Builds the material for clip-placer tests: a temporary folder, a media manager that does not
 * save caches, files written there with a chosen modification time, and one result sequence of
 * tracks and clips on those files. A test calls newSequence before addTrack and addClip, since
 * both work on the current sequence; addFile can come at any time. The fixture owns the clips'
 * media links. On destruction it releases the sequence, then the links, then the manager's files,
 * in that order.
 */
#include "clip_placer_fixture.h"

#include "common/test_environment.h"
#include "result_model_builder.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace placertest {

namespace {

// Only saving is turned off; every other cache setting keeps its default.
CacheSettings noSavedCaches()
{
    CacheSettings settings;
    settings.save = false;
    return settings;
}

} // namespace

QDateTime baseTime(qint64 iOffsetMs)
{
    return QDateTime(QDate(2023, 6, 2), QTime(0, 0), Qt::UTC).addMSecs(iOffsetMs);
}

// m_cacheSettings is built before m_manager reads it, because the header declares it first.
PlacerFixture::PlacerFixture()
    : m_sFolder(testenv::makeTempDir(QStringLiteral("placer"))), m_cacheSettings(noSavedCaches()),
      m_manager(m_cacheSettings)
{
}

PlacerFixture::~PlacerFixture()
{
    // The sequence goes first, while the links its clips point at still exist; the links go before
    // the manager that holds their files.
    releaseSequence();
    m_links.clear();
    m_manager.clear();
}

void PlacerFixture::releaseSequence()
{
    // The guard lets newSequence and the destructor both call this, with or without a sequence.
    if (m_pSequence) {
        m_pSequence->release();
        m_pSequence = nullptr;
    }
    testmodel::drainEvents();
}

MediaFile* PlacerFixture::addFile(const QString& sRelativePath, const QDateTime& time, const QString& sSource)
{
    // sRelativePath may contain sub-folders, as in "cam/CLIP0001.MOV"; mkpath creates them below.
    const QString sPath = m_sFolder + QLatin1Char('/') + sRelativePath;
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    // QFile::copy does not overwrite, so an older file at the same path is removed first.
    QFile::remove(sPath);
    if (sSource.isEmpty()) {
        QFile file(sPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
    } else {
        EXPECT_TRUE(QFile::copy(sSource, sPath)) << sSource.toStdString();
    }
    // Opened without writing, so closing keeps the time set here.
    QFile file(sPath);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    // The manager gets the file only after its time has been set.
    return m_manager.addFile(sPath);
}

SynchroSequence* PlacerFixture::newSequence(double dFps)
{
    // Any earlier sequence is released, so the fixture holds only one at a time.
    releaseSequence();
    m_pSequence = testmodel::newSequenceWithoutView();
    // A rate of 0 or below leaves the sequence's own video format in place.
    if (dFps > 0.0) {
        VideoFormat format;
        format.frameRate = dFps;
        m_pSequence->settings.videoFormat = internVideoFormat(format);
    }
    return m_pSequence;
}

SynchroTrack* PlacerFixture::addTrack(uint32_t uId)
{
    auto* pTrack = new SynchroTrack(uId);
    m_pSequence->appendTrack(pTrack);
    return pTrack;
}

SynchroClip* PlacerFixture::addClip(SynchroTrack* pTrack, MediaFile* pFile, int32_t iStart, int32_t iDuration)
{
    // The clip keeps only a raw pointer, so the link stays in m_links until the fixture ends.
    m_links.push_back(std::make_unique<MediaLink>(pFile));
    auto* pClip = new SynchroClip();
    pClip->mediaLink = m_links.back().get();
    pClip->name = pFile->fileInfo().completeBaseName();
    pClip->start = iStart;
    pClip->duration = iDuration;
    // Because of the unchecked insert, tests can give clips equal or overlapping starts and leave
    // the real order to the placer.
    pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
    return pClip;
}

} // namespace placertest
