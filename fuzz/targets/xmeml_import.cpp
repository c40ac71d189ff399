// XMEML import as the program runs it: reader, fallback to FCPXML by root element, repairs.
#include "support/xml_import_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static XmlImportTarget target;
    // Any suffix but "xml" offers the file to the XMEML reader first.
    target.importBytes(pData, uSize, QStringLiteral("sequence.xmeml"));
    return 0;
}
