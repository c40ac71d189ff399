#pragma once

#include <QObject>
#include <QString>

class MediaFile;

// Base of the on-disk caches of a medium (waveform peaks, fingerprints).
class BasicCache : public QObject {
    Q_OBJECT
public:
    explicit BasicCache(QObject* pParent = nullptr);
    ~BasicCache() override;

    // True while memory holds what the cache file holds (after a load or a save).
    bool isSaved() const { return m_bSaved; }
    void setSaved(bool bSaved) { m_bSaved = bSaved; }

    virtual QString fileName() const = 0;
    virtual QString filePath() const = 0;
    // The media file the cache describes; null when there is none.
    virtual MediaFile* mediaFile() const = 0;
    // Asks the disk, not the file's cached information: the medium may have gone since it was read.
    bool mediaExists() const;
    // Loads the cache file when the medium exists; otherwise clears the cache and returns false.
    virtual bool loadIfExists();
    // Saves the cache file when the medium exists; false otherwise.
    virtual bool saveIfExists();
    virtual void clear() = 0;
    virtual bool load() = 0;
    virtual bool save() = 0;

signals:
    // New data was merged into the cache.
    void updated();

private:
    bool m_bSaved = false;
};
