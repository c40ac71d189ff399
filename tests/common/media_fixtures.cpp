/*
 * Makes audio and video test files by running ffmpeg or sox and caches them in a folder under a
 * key made from the tool and its arguments, so a repeat request reuses the file. generate writes
 * to a per-process partial name, then renames it into place, and on a failed run records a gtest
 * failure with the tool's output and returns an empty path. The WAV helpers describe lavfi audio
 * sources; the container helpers add a tiny test-pattern video track to a given WAV.
 */
#include "media_fixtures.h"

#include "test_environment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace fixtures {
namespace {

// The key is the first 12 hex digits of a SHA-1 over the tool and NUL-ended arguments, plus the
// name; the name is not hashed, so equal arguments under two names give two files.
QString keyOf(const QString& sTool, const QString& sName, const QStringList& sArgs)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(sTool.toUtf8());
    for (const QString& arg : sArgs)
        hash.addData(arg.toUtf8() + '\0');
    return QString::fromLatin1(hash.result().toHex().left(12)) + QLatin1Char('-') + sName;
}

// Generates into a private temporary name, then renames: parallel test
// processes asking for the same fixture never see a half-written file.
QString generate(const QString& sTool, const QString& sName, QStringList sArgs, bool bOutputLast)
{
    // Keyed before the output path is added, so the process id in that path never changes the key.
    const QString target = cacheDir() + QLatin1Char('/') + keyOf(sTool, sName, sArgs);
    if (QFileInfo::exists(target))
        return target;
    const QString suffix = QFileInfo(sName).suffix();
    // The real suffix stays last so a tool that picks the format from the extension still does.
    const QString partial = target + QStringLiteral(".part") + QString::number(QCoreApplication::applicationPid()) +
                            QLatin1Char('.') + suffix;
    // ffmpeg takes its output as the last argument; sox callers mark the place with "%OUT%".
    if (bOutputLast)
        sArgs << partial;
    else
        sArgs.replaceInStrings(QStringLiteral("%OUT%"), partial);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sTool, sArgs);
    // Waits up to 120 s; a timeout counts as failure.
    const bool finished = process.waitForFinished(120000);
    const QByteArray output = process.readAll();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile::remove(partial);
        ADD_FAILURE() << "fixture " << sName.toStdString() << ": " << sTool.toStdString() << " failed: "
                      << output.toStdString();
        return QString();
    }
    if (!QFile::rename(partial, target))
        QFile::remove(partial); // another process won the race; its file is identical
    return target;
}

// Three decimals give a fixed text for a duration, and so a stable cache key.
QString secondsText(double dSeconds) { return QString::number(dSeconds, 'f', 3); }

} // namespace

QString cacheDir()
{
    // The environment variable, when set, moves the cache out of the run root.
    QString dir = qEnvironmentVariable("MORVANTA_FIXTURE_CACHE");
    if (dir.isEmpty())
        dir = testenv::runRoot() + QStringLiteral("/fixtures");
    QDir().mkpath(dir);
    return dir;
}

QString ffmpeg(const QString& sName, const QStringList& sArgs)
{
    // -y lets ffmpeg overwrite; -bitexact comes after the caller's arguments.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    args << sArgs << QStringLiteral("-bitexact");
    return generate(QStringLiteral("ffmpeg"), sName, args, true);
}

QString sox(const QString& sName, const QStringList& sArgs)
{
    return generate(QStringLiteral("sox"), sName, sArgs, false);
}

namespace {
QString lavfiWav(const QString& sName, const QString& sSource, int iRate, int iChannels)
{
    return ffmpeg(sName, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sSource,
                          QStringLiteral("-ar"), QString::number(iRate), QStringLiteral("-ac"),
                          QString::number(iChannels), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                          QStringLiteral("-fflags"), QStringLiteral("+bitexact"), QStringLiteral("-flags:a"),
                          QStringLiteral("+bitexact")});
}
} // namespace

QString sineWav(double dFreqHz, double dSeconds, int iRate, int iChannels)
{
    const QString source = QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                               .arg(dFreqHz)
                               .arg(iRate)
                               .arg(secondsText(dSeconds));
    return lavfiWav(QStringLiteral("sine.wav"), source, iRate, iChannels);
}

QString noiseWav(double dSeconds, int iSeed, int iRate, int iChannels)
{
    const QString source = QStringLiteral("anoisesrc=color=white:amplitude=0.5:seed=%1:sample_rate=%2:duration=%3")
                               .arg(iSeed)
                               .arg(iRate)
                               .arg(secondsText(dSeconds));
    return lavfiWav(QStringLiteral("noise.wav"), source, iRate, iChannels);
}

QString silenceWav(double dSeconds, int iRate, int iChannels)
{
    // Silence is cut to length with atrim.
    const QString source =
        QStringLiteral("anullsrc=sample_rate=%1,atrim=duration=%2").arg(iRate).arg(secondsText(dSeconds));
    return lavfiWav(QStringLiteral("silence.wav"), source, iRate, iChannels);
}

QString speechLikeWav(double dSeconds, int iSeed, int iRate, int iChannels)
{
    // Pink noise gated into irregular 'syllables' and band-limited to voice range.
    const QString source =
        QStringLiteral("anoisesrc=color=pink:amplitude=0.8:seed=%1:sample_rate=%2:duration=%3,"
                       "volume='if(lt(mod(t*(3+mod(%1,5)),1.7),0.9),1,0.02)':eval=frame,"
                       "highpass=f=200,lowpass=f=3800")
            .arg(iSeed)
            .arg(iRate)
            .arg(secondsText(dSeconds));
    // The seed also varies the gating rate, as 3 plus seed mod 5.
    return lavfiWav(QStringLiteral("speech.wav"), source, iRate, iChannels);
}

namespace {
QStringList tinyVideoWith(const QString& sSourceWav)
{
    // 64x36 test pattern at 25 fps; -shortest stops at the shorter input, and x264 runs ultrafast
    // on one thread.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=64x36:rate=25"), QStringLiteral("-i"), sSourceWav,
            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
            QStringLiteral("-shortest"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), QStringLiteral("-threads"), QStringLiteral("1")};
}
} // namespace

QString mp4WithAac(const QString& sSourceWav, int iAacRate)
{
    QStringList args = tinyVideoWith(sSourceWav);
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ar") << QString::number(iAacRate);
    // Named after the WAV's base name, so the cache key depends on it too.
    return ffmpeg(QFileInfo(sSourceWav).completeBaseName() + QStringLiteral(".mp4"), args);
}

QString movWithPcm(const QString& sSourceWav)
{
    QStringList args = tinyVideoWith(sSourceWav);
    args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    return ffmpeg(QFileInfo(sSourceWav).completeBaseName() + QStringLiteral(".mov"), args);
}

QString mp3(const QString& sSourceWav)
{
    return ffmpeg(QFileInfo(sSourceWav).completeBaseName() + QStringLiteral(".mp3"),
                  {QStringLiteral("-i"), sSourceWav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
}

} // namespace fixtures
