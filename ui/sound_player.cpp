/*
 * Plays each sound through one QMediaPlayer owned by pOwner, stopping any sound still playing
 * first.
 */
#include "ui/sound_player.h"

#include <QMediaPlayer>
#include <QUrl>

MediaSoundPlayer::MediaSoundPlayer(QObject* pOwner) : m_player(new QMediaPlayer(pOwner))
{
}

void MediaSoundPlayer::play(const QString& sPath)
{
    m_player->stop();
    m_player->setMedia(QUrl::fromLocalFile(sPath));
    m_player->play();
}
