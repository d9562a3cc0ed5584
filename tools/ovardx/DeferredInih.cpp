// The INI reader the library calls, for the tool: libinih loads only when a
// configuration file is read.
#include <ini.h>

#include "tools/ovardx/DeferredLibrary.h"

namespace {

constinit ovardx::tool::DeferredLibrary inih(OVARDX_INIH_SONAME);

}  // namespace

int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
    static auto* const real = ovardx::tool::DeferredFunction<decltype(ini_parse_stream)>(inih, "ini_parse_stream");
    return real(reader, stream, handler, user);
}
