#pragma once

#include <QString>
#include <vector>

class Clip;

// What the import repairs ask of the user. The interchange cannot see the windows; the
// program sets an implementation that shows the message box and the path fixer dialog.
class ImportPrompts {
public:
    virtual ~ImportPrompts() = default;

    // A notice with the single button Ok.
    virtual void warning(const QString& sText) = 0;
    // Lets the user fix the paths of the clips' missing media files (each clip once, in
    // sequence, track and time order); returns 1 after Apply, 0 after Ignore or closing,
    // and sets iInvalidCount to the number of paths still invalid.
    virtual int runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount) = 0;
};
