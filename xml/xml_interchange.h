#pragma once

#include <QString>
#include <map>
#include <memory>

class ImportPrompts;
class MediaCacheManager;
class Project;
class QWidget;
class Sequence;
class XmlFcp7;
class XmlFcpX;

// The interchange formats, numbered as the format table keys them.
namespace XmlFormat {
enum : int { None = 0, Fcp7 = 1, FcpX = 2 };
} // namespace XmlFormat

// The text of a confirmation question, translated; empty for an unknown code.
QString questionTextXml(int iCode);

struct XmlFormatInfo {
    int format = XmlFormat::None;
    QString suffix; // file suffix without the dot
};

// The front of the XML interchange: picks the reader for a file (falling back to the
// other one when the root element is not its own), repairs what was read, reports it
// to the run log, and sends an export to the writer of the format that was read.
class XmlInterchange {
public:
    // pMainWindow parents the dialogs that the import repairs may show.
    XmlInterchange(MediaCacheManager* pMediaCacheManager, QWidget* pMainWindow);
    ~XmlInterchange();
    XmlInterchange(const XmlInterchange&) = delete;
    XmlInterchange& operator=(const XmlInterchange&) = delete;

    void setProject(Project* pProject);
    // The user's side of the repairs; without one, notices go to the run log and the
    // path fixer answers 0.
    void setImportPrompts(ImportPrompts* pPrompts) { m_prompts = pPrompts; }

    // Clears the project and the media files, then reads the file: the number of
    // sequence elements read, or a negative error code.
    int importFile(const QString& sPath);
    // One reader; a successful read is repaired before its result is returned.
    int importWithFormat(int iFormat, const QString& sPath);
    // Writes a sequence of the project in a format; -998 for a format without a writer
    // and for a position beyond the project's sequences.
    int exportSequence(unsigned uSequenceIndex, int iFormat, const QString& sPath);

    // The model repairs of every imported sequence (channel systems, native mono
    // tracks and links, separate uses of one relative media path), then the Blu-ray
    // notice.
    void repairImportedProject();
    // Shows the notice once when a media file lies directly in a "BDMV/STREAM" folder.
    void warnBdmvStreamMedia();
    // Hands the clips whose media files are missing to the path fixer: over every
    // sequence for uSequenceIndex kAllSequences, else over that sequence only. 1 when no
    // file is missing (iInvalidCount 0), else the path fixer's answer.
    int fixMissingMediaPaths(const QString& sXmlFolder, int& iInvalidCount, unsigned uSequenceIndex);
    static constexpr unsigned kAllSequences = 0xFFFFFFFFu;

    // The format of the last successful import; XmlFormat::None when there is none.
    int lastFormat() const { return m_lastFormat; }
    const std::map<int, XmlFormatInfo>& formats() const { return m_formats; }
    XmlFcp7& fcp7() { return *m_fcp7; }
    XmlFcpX& fcpX() { return *m_fcpX; }

private:
    void splitSharedMediaLinks(Sequence* pSequence);
    void logImport(const QString& sPath) const;

    Project* m_project = nullptr;
    MediaCacheManager* m_mediaCacheManager = nullptr;
    QWidget* m_mainWindow = nullptr;
    ImportPrompts* m_prompts = nullptr;
    std::unique_ptr<XmlFcp7> m_fcp7;
    std::unique_ptr<XmlFcpX> m_fcpX;
    int m_lastFormat = XmlFormat::None;
    std::map<int, XmlFormatInfo> m_formats;
};
