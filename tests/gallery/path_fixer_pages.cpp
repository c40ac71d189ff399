// Path fixer pages: a shoot copied to a backup drive, half found by a stored
// rule, the rest still open; and the rules page.
#include "gallery_page.h"
#include "themed_owner.h"

#include "common/test_environment.h"
#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/path_fixer_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

// What the dialog's rows point at, kept alive until the picture is taken.
struct PathFixerScene {
    // The sequence is created with new and given up through release() in the destructor; files and
    // links are owned by the vectors, and each clip points at a link.
    Sequence* sequence = new Sequence();
    std::vector<std::unique_ptr<MediaFile>> files;
    std::vector<std::unique_ptr<MediaLink>> links;
    ~PathFixerScene() { sequence->release(); }

    // Each clip gets its own file and link; its start is the track's clip count times 60000, so
    // clips on one track get 0, 60000, 120000 in the order they are added.
    Clip* addClip(Track* pTrack, const QString& sPath)
    {
        files.push_back(std::make_unique<MediaFile>(sPath));
        links.push_back(std::make_unique<MediaLink>(files.back().get()));
        Clip* pClip = Clip::create(ClipType::Video);
        pClip->mediaLink = links.back().get();
        pClip->start = pTrack->clipCount() * 60000;
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        return pClip;
    }
};

// Creates the parent folders, then the file; an existing file is truncated to empty.
void touch(const QString& sPath)
{
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile(sPath).open(QIODevice::WriteOnly);
}

// iTab picks the tab that is shown: 0 for missing files, 1 for redirections, as addPathFixerPages
// uses them.
GalleryShot pathFixerPage(int iTab)
{
    auto pScene = std::make_shared<PathFixerScene>();
    const QString sBackup = testenv::makeTempDir(QStringLiteral("backup"));
    // The backup holds three of the camera files under the shoot's layout; C0002.MP4 and the
    // recorder files are not there.
    for (const char* name : {"day1/cam1/A001_C001.MOV", "day1/cam1/A001_C002.MOV", "day1/cam2/C0001.MP4"})
        touch(sBackup + QLatin1Char('/') + QLatin1String(name));

    // The tracks are created here and handed to the sequence by addTrack.
    auto* pCam1 = new VideoTrack();
    auto* pCam2 = new VideoTrack();
    auto* pRec = new AudioTrack();
    for (Track* pTrack : std::initializer_list<Track*>{pCam1, pCam2, pRec})
        pScene->sequence->addTrack(pTrack);
    // The trailing slash lets the names below be appended directly.
    const QString sShoot = QStringLiteral("/media/editor/SHOOT_01/day1/");
    std::vector<Clip*> clips = {
        pScene->addClip(pCam1, sShoot + "cam1/A001_C001.MOV"), pScene->addClip(pCam1, sShoot + "cam1/A001_C002.MOV"),
        pScene->addClip(pCam2, sShoot + "cam2/C0001.MP4"),     pScene->addClip(pCam2, sShoot + "cam2/C0002.MP4"),
        pScene->addClip(pRec, QStringLiteral("ZOOM0001_LR.WAV")),
        pScene->addClip(pRec, QStringLiteral("/media/editor/REC/TASCAM_0007.wav")),
    };

    // Opened from the main window, as the import repairs do: it takes the theme.
    auto owner = std::make_shared<ThemedOwner>();
    auto* pDialog = new uiPathFixerDialog(&owner->window);
    pDialog->setXmlFolder(testenv::makeTempDir(QStringLiteral("xml")));
    // This rule maps the shoot folder to the backup folder that holds the touched files.
    pDialog->findOrAddRedirection({QStringLiteral("/media/editor/SHOOT_01"), QString(), sBackup, QString()});
    // A second rule whose paths none of the clips use.
    pDialog->findOrAddRedirection(
        {QStringLiteral("D:/Footage/AVCHD"), QStringLiteral("mts"), QStringLiteral("E:/Converted"), QStringLiteral("mp4")});
    // Every clip becomes a row of the dialog.
    for (Clip* pClip : clips)
        pDialog->addMissingFile(pClip);
    // An open row the user has picked.
    for (QTreeWidgetItem* pRow : pDialog->ui.treeFilePaths->findItems(QStringLiteral("C0002.MP4"), Qt::MatchExactly, 1))
        pRow->setSelected(true);
    // The tab is set before wrapping, so the frame shows the chosen page.
    pDialog->ui.tabWidget->setCurrentIndex(iTab);
    pDialog->frame()->wrapIntoFrame(pDialog);

    GalleryShot shot;
    shot.widget.reset(pDialog->frame()); // the frame owns the dialog
    // Scene and owner are kept together so the rows' clips and the dialog's parent window outlive
    // the frame.
    shot.keep = std::make_shared<std::pair<std::shared_ptr<PathFixerScene>, std::shared_ptr<ThemedOwner>>>(pScene, owner);
    return shot;
}

} // namespace

// Both pages build the same scene and differ only in the tab shown.
void addPathFixerPages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("path-fixer-missing-files"), [] { return pathFixerPage(0); }});
    pages.push_back({QStringLiteral("path-fixer-redirections"), [] { return pathFixerPage(1); }});
}
