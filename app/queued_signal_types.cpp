/*
 * Registers type names with Qt's meta-type system: "int32_t" and "_frame" as int, and "int64_t" as
 * qlonglong.
 */
#include "app/queued_signal_types.h"

#include <QMessageBox>
#include <QMetaType>

void registerQueuedSignalTypes()
{
    qRegisterMetaType<int>("int32_t");
    qRegisterMetaType<int>("_frame");
    qRegisterMetaType<qlonglong>("int64_t");
    qRegisterMetaType<QMessageBox::StandardButtons>("QFlags<QMessageBox::StandardButton>");
    qRegisterMetaType<bool>("bool");
}
