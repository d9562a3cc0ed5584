#pragma once

#include <mutex>

namespace ovardx::tool {

// A shared library the tool loads on first use rather than at start-up:
// most commands never call it, and each library loaded costs every run.
// The tool defines the library's functions itself (the Deferred*.cpp
// files), each forwarding to the real one found here.
//
// Constant-initialized and never destroyed, like the library it stands for:
// a destructor that runs at exit may still call one of its functions.
class DeferredLibrary {
public:
    // soname: the name the program would have been linked against.
    constexpr explicit DeferredLibrary(const char* soname) noexcept : soname_(soname) {}
    DeferredLibrary(const DeferredLibrary&) = delete;
    DeferredLibrary& operator=(const DeferredLibrary&) = delete;

    // The address of the library's function name, the library loaded on the
    // first call. Raises std::runtime_error, with the loader's reason, when
    // the library cannot be loaded or lacks the function; a later call
    // tries again.
    void* Symbol(const char* name);

private:
    const char* soname_;
    std::mutex mutex_;
    // Never closed, as a library linked at start-up is not: handles it gave
    // out may be freed by destructors that run at exit.
    void* handle_ = nullptr;
};

// Symbol as a pointer to a function of the type Function, e.g.
// DeferredFunction<decltype(SQLFetch)>(odbc, "SQLFetch").
template <typename Function>
Function* DeferredFunction(DeferredLibrary& library, const char* name) {
    return reinterpret_cast<Function*>(library.Symbol(name));
}

}  // namespace ovardx::tool
