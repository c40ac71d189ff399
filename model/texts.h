#pragma once

#include <QString>
#include <cstdint>

// The message of a result code and the prompt of a question code, translated
// in the context "appCommon"; empty for a code without a text.
QString errorText(int32_t iCode);
QString questionText(int32_t iCode);
