#pragma once

#include <QString>
#include <QStringList>

// Small deterministic media files made at test time with ffmpeg or sox.
// Files are cached by the hash of the command that makes them, in a folder
// shared by all test processes of a build, so each is generated once.
namespace fixtures {

// Runs `ffmpeg -nostdin -v error -y <sArgs> -bitexact <out>` once; returns the path of
// <out>, named sName with a hash prefix. Fails the current test when ffmpeg fails.
QString ffmpeg(const QString& sName, const QStringList& sArgs);

// Runs `sox <sArgs with %OUT% replaced by the output>` once.
QString sox(const QString& sName, const QStringList& sArgs);

// Audio sources (PCM WAV, s16).
QString sineWav(double dFreqHz, double dSeconds, int iRate = 48000, int iChannels = 1);
QString noiseWav(double dSeconds, int iSeed, int iRate = 48000, int iChannels = 1);
QString silenceWav(double dSeconds, int iRate = 48000, int iChannels = 1);
// Noise bursts through a band pass, on and off like syllables: fingerprints well.
QString speechLikeWav(double dSeconds, int iSeed, int iRate = 48000, int iChannels = 1);

// Containers wrapping a WAV source.
QString mp4WithAac(const QString& sSourceWav, int iAacRate = 48000);  // H.264 64x36 + AAC
QString movWithPcm(const QString& sSourceWav);                          // H.264 64x36 + PCM s16
QString mp3(const QString& sSourceWav);

// Folder where fixtures are kept.
QString cacheDir();

} // namespace fixtures
