#pragma once

#include <QString>

// Writes a one-message translation source (context sContext, "Hello" translated as "Hello-" + sName)
// and compiles it with Qt's lrelease into sFolder/sName.qm; false when that failed.
bool makeTranslation(const QString& sFolder, const QString& sName, const QString& sContext);
