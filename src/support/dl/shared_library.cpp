/*
 * Loads a library with dlopen and looks up its functions, keeping the first failure as text, so a
 * missing symbol turns ok() false though the handle stays open.
 */
#include "support/dl/shared_library.h"

#include <dlfcn.h>

namespace tavro::dl {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = std::string("cannot load ") + soname + ": " + (e ? e : "unknown error");
    }
}

void* SharedLibrary::find(const char* name) {
    if (!handle_) return nullptr;
    dlerror();
    void* p = dlsym(handle_, name);
    if (!p && error_.empty()) error_ = soname_ + " lacks " + name;
    return p;
}

}  // namespace tavro::dl
