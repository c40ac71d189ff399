// FCPXML import as the program runs it: reader, fallback to XMEML by root element, repairs.
#include "support/xml_import_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static XmlImportTarget target;
    // The "xml" suffix offers the file to the FCPXML reader first.
    target.importBytes(pData, uSize, QStringLiteral("sequence.xml"));
    return 0;
}
