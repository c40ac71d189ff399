#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The Qt library's own definition of a function that this folder redefines.
// A definition in the executable wins over the library's for every caller
// outside QtCore (QtCore binds its own calls at link time), so each
// redefinition tells the checker what the call orders and calls on through
// this. Fn takes `this` as its first parameter.
template <typename Fn>
Fn qtOriginal(const char* sMangledName)
{
    void* pFunction = dlsym(RTLD_NEXT, sMangledName);
    if (!pFunction) {
        std::fprintf(stderr, "ThreadSanitizer Qt annotations: %s not found\n", sMangledName);
        std::abort();
    }
    return reinterpret_cast<Fn>(pFunction);
}
