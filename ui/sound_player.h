#pragma once

#include <QString>

class QMediaPlayer;
class QObject;

// Plays a short sound file and returns at once; a file that cannot be played
// stays silent. The window owns one; tests put a recording fake in its place.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& sPath) = 0;
};

// The real player: one QMediaPlayer, reused for every sound, so a long session
// does not pile up players.
class MediaSoundPlayer : public SoundPlayer {
public:
    explicit MediaSoundPlayer(QObject* pOwner);
    void play(const QString& sPath) override;

private:
    QMediaPlayer* m_player;
};
