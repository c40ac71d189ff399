#pragma once

// Registers the type names that queued signals carry between the job's
// thread and the GUI thread, as the signals declare them ("int32_t",
// "QFlags<QMessageBox::StandardButton>", ...).
void registerQueuedSignalTypes();
