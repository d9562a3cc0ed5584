// The service's request reading: any bytes, arriving in pieces of any size,
// read as a connection reads them (what a piece leaves is given again with
// the next), request after request. A crash, an exception, a body over the
// limit or a reader that takes more than it was given is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/ovardx/serve/RequestReader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece size, as reads of different lengths would.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    ovardx::serve::ReadLimits limits;
    limits.maxHeadBytes = 2048;
    limits.maxBodyBytes = 4096;
    ovardx::serve::RequestReader reader(limits);
    using Stage = ovardx::serve::RequestReader::Stage;

    std::string pending;
    std::size_t offered = 0;
    int requests = 0;
    while (requests < 64) {
        if (offered < input.size()) {
            const std::size_t take = std::min(piece, input.size() - offered);
            pending.append(input.substr(offered, take));
            offered += take;
        }
        for (;;) {
            const std::size_t taken = reader.Feed(pending);
            Check(taken <= pending.size());
            pending.erase(0, taken);
            const Stage stage = reader.CurrentStage();
            if (stage == Stage::Refused) {
                const int status = reader.RefusalStatus();
                Check(status == 400 || status == 413 || status == 431);
                return 0;
            }
            if (stage == Stage::Complete) {
                const ovardx::serve::HttpRequest& request = reader.Request();
                Check(request.body.size() <= limits.maxBodyBytes);
                Check(!request.path.empty() && request.path.front() == '/');
                if (const auto declared = reader.DeclaredLength()) Check(*declared == request.body.size());
                ++requests;
                reader.Next();
                continue;
            }
            if (taken == 0) break;
        }
        if (offered >= input.size()) break;
    }
    return 0;
}
