#pragma once

#include "model/model_connections.h"
#include "model/select_flags.h"

#include <QLabel>

#include <atomic>
#include <memory>
#include <mutex>

class ClipPictureTask;
class SynchroClip;
class SynchroTrack;
class uiSynchroSequenceContent;
class uiSynchroTrackContent;
struct ClipPictureSnapshot;

// Colour keys of a clip's background (clipStateColors).
namespace ClipColorKey {
enum : int { None = 0, Missing = 1, Comparing = 2, Synced = 3, Blocked = 4 };
} // namespace ClipColorKey

// The widget of one SynchroClip in a track row: placed by the clip's start and
// duration, coloured by its state, with the audio peaks as a picture rendered
// on the global thread pool, the file name and an "offline" mark. It keeps
// the reference on the clip that came with clipAdded.
class uiSynchroClip : public QLabel {
    Q_OBJECT
public:
    // Takes over one reference on pClip; pRow is the row of the ui track that got clipAdded.
    uiSynchroClip(SynchroClip* pClip, uiSynchroTrackContent* pRow);
    ~uiSynchroClip() override;

    SynchroClip* clip() const { return m_pClip; }
    double left() const { return m_dLeft; }
    double widthPx() const { return m_dWidth; }
    int colorKey() const { return m_iColorKey; }
    uint8_t highlight() const { return m_uHighlight; }
    bool fileExists() const { return m_bFileExists; }

    // x from left, y 2, width from width (1 px at least), the row's height less 4.
    void applyGeometry();
    // The view's full update: colour key and place from the model, at dScale px/ms.
    void takeModel(double dScale);
    // The view's relayout: the place scaled by dRatio.
    void rescale(double dRatio);

    // A copy of the current picture; null when there is none.
    QImage picture() const;
    // Waits until the running picture task (if any) has ended.
    void waitForPicture();

signals:
    // From the picture task, once a new picture is stored.
    void runUpdate();

public slots:
    void changeForm();
    void changeParentTrackTo(SynchroTrack* pTrack);
    void updateState(bool bSyncInProcess = false);
    void setSelection(ui::eSelectFlags flag, bool bOn = true);
    void sourceChanged();
    void closeAndDeleteLater();
    void planUpdate();
    bool isUpdated() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    uiSynchroSequenceContent* content() const;
    // The colour key of a clip in that state (without the comparing case).
    int keyFromModel(uint16_t uState) const;
    QString fileName() const;
    void refreshFileExists();
    void moveToRow(uiSynchroTrackContent* pRow);
    // The picture is of another time: it goes, and the running task with it.
    void discardPicture();
    void onPeaksUpdated();

    bool captureSnapshot(ClipPictureSnapshot& snapshot) const;
    void startPictureTask();
    void stopPictureTask();
    void storePicture(QImage&& picture);
    void paintName(QPainter& painter);

    SynchroClip* m_pClip;
    // To the clip, its media link, file and peak cache.
    ModelConnections m_modelConnections;
    double m_dLeft = 0.0;
    double m_dWidth = 0.0;
    std::unique_ptr<QImage> m_pPicture; // guarded by m_mutex
    mutable std::mutex m_mutex;               // a standard mutex, so that thread checkers see it
    std::unique_ptr<ClipPictureTask> m_pTask; // GUI thread only
    std::atomic<bool> m_bCancel{false};
    uint8_t m_uHighlight = 0;
    int m_iColorKey = ClipColorKey::None;
    bool m_bFileExists = false;
};
