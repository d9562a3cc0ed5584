#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ovardx::testing {

// One answer as it came over the wire.
struct RawAnswer {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    bool HasHeader(std::string_view line) const { return head.find(line) != std::string::npos; }
};

// A TCP connection to 127.0.0.1:port that sends exactly the bytes it is
// given: for requests no HTTP client would make (malformed, pipelined,
// slow, or none at all).
class RawConnection {
public:
    // Connects from sourceAddress (any 127.x.y.z works on Linux); raises
    // std::runtime_error when the connection cannot be made.
    explicit RawConnection(int port, const std::string& sourceAddress = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server has closed the connection.
    bool Send(std::string_view bytes);
    // Reads until count answers (framed by Content-Length) are in, the
    // server closes, or within passes; answers those that came whole.
    std::vector<RawAnswer> ReadAnswers(std::size_t count, std::chrono::milliseconds within);
    // Whether the server closes the connection within the time (reading and
    // dropping whatever it sends).
    bool ClosedWithin(std::chrono::milliseconds within);

private:
    // Reads what is there within the time; false on end of stream or error.
    bool ReadSome(std::chrono::milliseconds within);

    int socket_ = -1;
    std::string received_;
    bool closed_ = false;
};

// GET path with the given extra header lines (each ending in CRLF).
std::string RawGet(std::string_view path, std::string_view headers = {});

}  // namespace ovardx::testing
