// QtCore's own memory (each thread's posted-event list, the events it makes
// and deletes, its hash nodes) is ordered by QtCore's inner locks, which it
// takes in code no redefinition reaches. Its plain accesses to that memory are
// invisible, being uninstrumented; only the ones it makes through the C
// library (allocation, free, copies) reach the checker, which then reports
// QtCore against itself. These redefinitions hide the allocations and copies
// that QtCore's own code makes, as its plain accesses are hidden. Every other
// caller, and every lock or wait, is seen as before.
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <new>

extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
// The checker's own versions, which the redefinitions below call on.
void* __interceptor_malloc(std::size_t uSize);
void* __interceptor_calloc(std::size_t uCount, std::size_t uSize);
void* __interceptor_realloc(void* pMemory, std::size_t uSize);
void __interceptor_free(void* pMemory);
void* __interceptor_memcpy(void* pDestination, const void* pSource, std::size_t uSize);
void* __interceptor_memmove(void* pDestination, const void* pSource, std::size_t uSize);
void* __interceptor_memset(void* pDestination, int iValue, std::size_t uSize);
}

namespace {

// QtCore's code, found once before main (until then nothing is hidden).
std::atomic<std::uintptr_t> g_qtCoreBegin{0};
std::atomic<std::uintptr_t> g_qtCoreEnd{0};

const bool g_bQtCoreFound = [] {
    dl_iterate_phdr(
        [](dl_phdr_info* pInfo, std::size_t, void*) {
            if (!pInfo->dlpi_name || !std::strstr(pInfo->dlpi_name, "/libQt5Core.so"))
                return 0;
            for (int i = 0; i < pInfo->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = pInfo->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
                    const std::uintptr_t uBegin = pInfo->dlpi_addr + segment.p_vaddr;
                    g_qtCoreEnd.store(uBegin + segment.p_memsz, std::memory_order_relaxed);
                    g_qtCoreBegin.store(uBegin, std::memory_order_relaxed);
                }
            }
            return 1;
        },
        nullptr);
    return true;
}();

bool calledFromQtCore(const void* pReturnAddress)
{
    const auto uAddress = reinterpret_cast<std::uintptr_t>(pReturnAddress);
    return uAddress >= g_qtCoreBegin.load(std::memory_order_relaxed)
        && uAddress < g_qtCoreEnd.load(std::memory_order_relaxed);
}

// Hides what the checker's function does while it lives.
struct Hidden {
    Hidden() { __tsan_ignore_thread_begin(); }
    ~Hidden() { __tsan_ignore_thread_end(); }
};

// The checker's own operator new or delete, next after these.
template <typename Fn>
Fn checkersOwn(std::atomic<Fn>& function, const char* sMangledName)
{
    Fn pFunction = function.load(std::memory_order_acquire);
    if (!pFunction) {
        pFunction = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, sMangledName));
        function.store(pFunction, std::memory_order_release);
    }
    return pFunction;
}

std::atomic<void* (*)(std::size_t)> g_new{nullptr};
std::atomic<void* (*)(std::size_t)> g_newArray{nullptr};
std::atomic<void (*)(void*)> g_delete{nullptr};
std::atomic<void (*)(void*)> g_deleteArray{nullptr};
std::atomic<void (*)(void*, std::size_t)> g_deleteSized{nullptr};
std::atomic<void (*)(void*, std::size_t)> g_deleteArraySized{nullptr};

} // namespace

// Every other caller goes on to the checker by a jump (this file is built
// optimized), so its reports name that caller.
extern "C" {

void* malloc(std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_malloc(uSize);
    Hidden hidden;
    return __interceptor_malloc(uSize);
}

void* calloc(std::size_t uCount, std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_calloc(uCount, uSize);
    Hidden hidden;
    return __interceptor_calloc(uCount, uSize);
}

void* realloc(void* pMemory, std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_realloc(pMemory, uSize);
    Hidden hidden;
    return __interceptor_realloc(pMemory, uSize);
}

void free(void* pMemory)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_free(pMemory);
    Hidden hidden;
    __interceptor_free(pMemory);
}

void* memcpy(void* __restrict pDestination, const void* __restrict pSource, std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_memcpy(pDestination, pSource, uSize);
    Hidden hidden;
    return __interceptor_memcpy(pDestination, pSource, uSize);
}

void* memmove(void* pDestination, const void* pSource, std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_memmove(pDestination, pSource, uSize);
    Hidden hidden;
    return __interceptor_memmove(pDestination, pSource, uSize);
}

void* memset(void* pDestination, int iValue, std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return __interceptor_memset(pDestination, iValue, uSize);
    Hidden hidden;
    return __interceptor_memset(pDestination, iValue, uSize);
}

} // extern "C"

void* operator new(std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_new, "_Znwm")(uSize);
    Hidden hidden;
    return checkersOwn(g_new, "_Znwm")(uSize);
}

void* operator new[](std::size_t uSize)
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_newArray, "_Znam")(uSize);
    Hidden hidden;
    return checkersOwn(g_newArray, "_Znam")(uSize);
}

void operator delete(void* pMemory) noexcept
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_delete, "_ZdlPv")(pMemory);
    Hidden hidden;
    checkersOwn(g_delete, "_ZdlPv")(pMemory);
}

void operator delete[](void* pMemory) noexcept
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_deleteArray, "_ZdaPv")(pMemory);
    Hidden hidden;
    checkersOwn(g_deleteArray, "_ZdaPv")(pMemory);
}

void operator delete(void* pMemory, std::size_t uSize) noexcept
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_deleteSized, "_ZdlPvm")(pMemory, uSize);
    Hidden hidden;
    checkersOwn(g_deleteSized, "_ZdlPvm")(pMemory, uSize);
}

void operator delete[](void* pMemory, std::size_t uSize) noexcept
{
    if (!calledFromQtCore(__builtin_return_address(0)))
        return checkersOwn(g_deleteArraySized, "_ZdaPvm")(pMemory, uSize);
    Hidden hidden;
    checkersOwn(g_deleteArraySized, "_ZdaPvm")(pMemory, uSize);
}
