// Runs a fuzz target's entry point once over every file given, or every file of every folder
// given, in name order, so a test build replays seeds and reproducers without libFuzzer. A
// folder that does not exist is passed over (a target may have no reproducers yet), but a
// replay that finds no input at all fails: a seed folder has gone missing.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize);

namespace {

QStringList inputsOf(const QString& sPath)
{
    const QFileInfo info(sPath);
    if (info.isFile())
        return {sPath};
    if (!info.isDir())
        return {};
    QStringList files;
    const QDir dir(sPath);
    for (const QString& sName : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        files.append(dir.filePath(sName));
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    int iCount = 0;
    for (int i = 1; i < argc; ++i) {
        for (const QString& sFile : inputsOf(QString::fromLocal8Bit(argv[i]))) {
            QFile file(sFile);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(sFile));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "replaying %s (%d bytes)\n", qPrintable(sFile), int(bytes.size()));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            ++iCount;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", iCount);
    return iCount > 0 ? 0 : 1;
}
