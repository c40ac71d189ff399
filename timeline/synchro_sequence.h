#pragma once

#include <QPointer>
#include <QScrollArea>

class SynchroSequence;
class SynchroTrack;
class uiSynchroSequenceContent;
class uiSynchroTrack;
class uiSynchroTrackHeadersPanel;

// The timeline of one result sequence: a scroll area whose widget is the
// content (the track rows), with the column of track headers in its 40 px
// left margin. It never changes the model; it follows the model's signals,
// which arrive queued from the engine's thread.
class uiSynchroSequence : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeaderWidth = 40;
    static constexpr int kRowMinHeight = 30;
    static constexpr int kRowMaxHeight = 1280;

    explicit uiSynchroSequence(QWidget* parent = nullptr, bool bSetup = false);

    // Builds the headers panel and the content and binds their splitters.
    void setup();
    // Follows the sequence's view signals; closes the rows the view held.
    void bindSequence(SynchroSequence* pSeq);
    // Three rows without a track (the main window's unbound view).
    void addPlaceholderTracks();
    // Shares the height among the open rows (30 to 1280 px each).
    void resizeTracks();

    // Null while unbound and once the sequence is gone.
    SynchroSequence* sequence() const;
    uiSynchroSequenceContent* content() const { return m_pContent; }
    uiSynchroTrackHeadersPanel* headersPanel() const { return m_pHeaders; }
    // The open rows, in creation order.
    QList<uiSynchroTrack*> tracks() const;

public slots:
    void updateContent(uint seqDuration);
    void refresh();
    uiSynchroTrack* addTrack(SynchroTrack* pTrack);
    void closeTrack(SynchroTrack* ui);
    void closeAndDeleteLater();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeHeaders();

    QPointer<QObject> m_pSequence; // a SynchroSequence
    uiSynchroSequenceContent* m_pContent = nullptr;
    uiSynchroTrackHeadersPanel* m_pHeaders = nullptr;
};
