/*
 * Gives tests a blocking IPv4 TCP socket to a local port that writes the caller's bytes unchanged
 * and frames the replies itself. Replies pile up in received_ through ReadSome, which ReadAnswers
 * and ClosedWithin call until their deadlines. ReadAnswers cuts whole answers off the front of
 * that buffer, so bytes past the last whole answer wait for the next call. closed_ is set once
 * recv sees end of stream or an error, and from then on ReadSome reads nothing.
 */
#include "tests/serve/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ovardx::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Address(const std::string& ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton returns 1 only for a valid dotted IPv4 address; 0 and -1 both raise.
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) throw std::runtime_error("bad address " + ip);
    return address;
}

// The Content-Length of a head, 0 when it has none.
std::size_t ContentLength(const std::string& head) {
    const std::string name = "\r\ncontent-length:";
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(name);
    // The name is found in a lowercased copy with the same offsets, and the number is read from
    // the original. The leading CRLF keeps a header such as X-Content-Length from matching, and
    // stoul skips the space after the colon.
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + name.size()));
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& sourceAddress) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Port 0 lets the kernel choose the source port.
    const sockaddr_in source = Address(sourceAddress, 0);
    const sockaddr_in target = Address("127.0.0.1", port);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // errno is read before close can change it; the socket is closed here because a throwing
        // constructor never runs the destructor.
        const std::string error = std::strerror(errno);
        ::close(socket_);
        throw std::runtime_error("connect: " + error);
    }
}

RawConnection::~RawConnection() { ::close(socket_); }

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool RawConnection::ReadSome(std::chrono::milliseconds within) {
    if (closed_) return false;
    pollfd wait{socket_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(within.count()));
    if (ready <= 0) return true;  // nothing yet
    char buffer[16384];
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::vector<RawAnswer> RawConnection::ReadAnswers(std::size_t count, std::chrono::milliseconds within) {
    std::vector<RawAnswer> answers;
    const auto deadline = Clock::now() + within;
    while (answers.size() < count) {
        const std::size_t end = received_.find("\r\n\r\n");
        if (end != std::string::npos) {
            // head keeps the CRLF that ends its last header. For "HTTP/1.1 200
            // OK\r\nContent-Length: 2\r\n\r\nok", end is 34 and length is 2, so the answer is
            // whole once 40 bytes are in.
            const std::string head = received_.substr(0, end + 2);
            const std::size_t length = ContentLength(head);
            if (received_.size() >= end + 4 + length) {
                RawAnswer answer;
                answer.head = head;
                // The status is the three characters after the first space of the status line.
                answer.status = std::stoi(head.substr(head.find(' ') + 1, 3));
                answer.body = received_.substr(end + 4, length);
                received_.erase(0, end + 4 + length);
                answers.push_back(std::move(answer));
                continue;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // When the deadline passes or the server closes, a partial answer stays in received_.
        if (left.count() <= 0 || !ReadSome(left)) break;
    }
    return answers;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        ReadSome(left);
        // What arrives is dropped; a poll with nothing ready just loops until the deadline.
        received_.clear();
    }
    return true;
}

std::string RawGet(std::string_view path, std::string_view headers) {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(headers) + "\r\n";
}

}  // namespace ovardx::testing
