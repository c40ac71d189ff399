#pragma once

struct RunLog;

// Makes this start's folder in the log folder ("run-yyyy_MM_dd-HH_mm_ss/")
// and opens the run log of the same name in it for appending; false when the
// file does not open. Two starts in one second share folder and file.
bool openRunLog(RunLog& log);
