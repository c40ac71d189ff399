#pragma once

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
extern "C" void AnnotateIgnoreSyncBegin(const char* sFile, int iLine);
extern "C" void AnnotateIgnoreSyncEnd(const char* sFile, int iLine);

// For its lifetime the calling thread's accesses and synchronisation are hidden from the
// checker: the annotations' own bookkeeping must order nothing between threads.
class UnseenByChecker {
public:
    UnseenByChecker()
    {
        __tsan_ignore_thread_begin();
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    }
    ~UnseenByChecker()
    {
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
        __tsan_ignore_thread_end();
    }
    UnseenByChecker(const UnseenByChecker&) = delete;
    UnseenByChecker& operator=(const UnseenByChecker&) = delete;
};
