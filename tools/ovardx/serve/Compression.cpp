#include "tools/ovardx/serve/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace ovardx::serve {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The q-value of one element's parameters ("q=0.5"); 1 when there is none,
// 0 for a malformed one (read as a refusal rather than a wish).
double Quality(std::string_view parameters) {
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view parameter = Trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view{} : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=') continue;
        const std::string_view value = Trimmed(parameter.substr(2));
        double q = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), q);
        if (error != std::errc{} || end != value.data() + value.size() || q < 0 || q > 1) return 0;
        return q;
    }
    return 1;
}

// zlib's stream, ended whatever happens.
class Deflater {
public:
    Deflater() {
        // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
        // The fastest level: a page of 1,000 plan entries (180 KB) shrinks
        // fifteenfold in 1 ms, where the default level takes three times as
        // long for twentyfold.
        if (deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start a gzip stream");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string Compress(std::string_view data) {
        std::string out(deflateBound(&stream_, static_cast<uLong>(data.size())), '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib cannot compress the body");
        out.resize(stream_.total_out);
        return out;
    }

private:
    z_stream stream_{};
};

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
    double gzip = -1;  // not named
    double any = -1;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view element = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = element.find(';');
        const std::string coding = Lower(Trimmed(element.substr(0, semicolon)));
        const double q = Quality(semicolon == std::string_view::npos ? std::string_view{} : element.substr(semicolon + 1));
        if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, q);
        if (coding == "*") any = std::max(any, q);
    }
    return gzip >= 0 ? gzip > 0 : any > 0;
}

std::string Gzip(std::string_view data) {
    // Bodies are capped far below 4 GB (zlib's uInt); a larger one would be a bug.
    if (data.size() > 0xFFFFFFFFu) throw std::runtime_error("the body is too large to compress in one step");
    return Deflater().Compress(data);
}

void CompressForClient(const HttpRequest& request, HttpResponse& answer) {
    if (answer.body.size() < kSmallestCompressed || !answer.Header("Content-Encoding").empty()) return;
    answer.SetHeader("Vary", "Accept-Encoding");
    if (!AcceptsGzip(request.Header("Accept-Encoding"))) return;
    answer.body = Gzip(answer.body);
    answer.SetHeader("Content-Encoding", "gzip");
}

}  // namespace ovardx::serve
