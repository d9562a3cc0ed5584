#include "tools/ovardx/DeferredLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace ovardx::tool {

static_assert(std::is_trivially_destructible_v<DeferredLibrary>,
              "a deferred library must outlive every destructor that runs at exit");

namespace {

std::string LoaderError() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

void* DeferredLibrary::Symbol(const char* name) {
    // Each function asks once (the forwarders keep the address), so the
    // lock costs nothing that matters.
    const std::lock_guard lock(mutex_);
    if (handle_ == nullptr) {
        // Global and lazily bound, as when the program is linked against it:
        // a library it loads in turn (an ODBC driver) may look for its symbols.
        handle_ = ::dlopen(soname_, RTLD_LAZY | RTLD_GLOBAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + soname_ + ": " + LoaderError());
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr)
        throw std::runtime_error(std::string(soname_) + " has no function " + name + ": " + LoaderError());
    return address;
}

}  // namespace ovardx::tool
