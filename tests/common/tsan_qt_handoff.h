#pragma once

// In a ThreadSanitizer build: shows the checker the order that Qt's event
// queue gives to queued signals and its thread pool to the tasks it starts,
// which it cannot see in the uninstrumented Qt library. Does nothing in any
// other build.
void installQtHandoffAnnotations();
