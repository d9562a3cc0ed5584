// Strict HTTP/1.1 framing over a real socket: what would let two parties
// read one request two ways is refused with 400 and the connection closed;
// pipelined requests are answered in order.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "erp/DemoData.h"
#include "erp/ErpComponents.h"
#include "tests/serve/RawConnection.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

using namespace std::chrono_literals;

class ServeFramingTest : public RunningServiceSuite {
protected:
    // The header line, CRLF included, that authenticates as the given ERP user.
    static std::string Bearer(int user) { return "Authorization: Bearer " + KeyOf(user) + "\r\n"; }
};

TEST_F(ServeFramingTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
    const std::string right = Bearer(erp::kWebServiceUserId);
    // An Authorization line of the same form, holding a key the service answers with 401.
    const std::string wrong = "Authorization: Bearer " + std::string(43, 'A') + "\r\n";
    // A POST head left open: each case adds its framing headers, the blank line and a body, and
    // <Delete/> is 9 bytes.
    const std::string post = "POST /v1/deletions?bill-type=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + right;
    struct Case {
        std::string what;
        std::string request;
        int status;
    };
    // Each case is a head that parsers could frame or authorise in two ways. All but two expect
    // 400: the oversized head gets 431, and the POST with a bad key gets 401. For Host twice,
    // RawGet has already added one Host line.
    const std::vector<Case> cases{
        {"Content-Length twice, same value", post + "Content-Length: 9\r\nContent-Length: 9\r\n\r\n<Delete/>", 400},
        {"Content-Length twice, other values", post + "Content-Length: 9\r\nContent-Length: 4\r\n\r\n<Delete/>", 400},
        {"Content-Length as a list", post + "Content-Length: 9, 9\r\n\r\n<Delete/>", 400},
        {"Content-Length no number", post + "Content-Length: nine\r\n\r\n<Delete/>", 400},
        {"Content-Length with chunked",
         post + "Content-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n<Delete/>\r\n0\r\n\r\n", 400},
        {"chunked with Content-Length",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 9\r\n\r\n9\r\n<Delete/>\r\n0\r\n\r\n", 400},
        {"Transfer-Encoding other than chunked", post + "Transfer-Encoding: gzip\r\n\r\n<Delete/>", 400},
        {"Authorization wrong then right", RawGet("/v1/plan?per-count=1", wrong + right), 400},
        {"Authorization right then wrong", RawGet("/v1/plan?per-count=1", right + wrong), 400},
        {"Host twice", RawGet("/v1/health", "Host: 127.0.0.2\r\n"), 400},
        {"no Host in HTTP/1.1", "GET /v1/health HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2.0 in plain text", "GET /v1/health HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 400},
        {"no request line", "HELLO\r\n\r\n", 400},
        {"a malformed escape in the query", RawGet("/v1/plan?number=%G1", right), 400},
        {"a head over the limit", RawGet("/v1/health", "X-Filler: " + std::string(20000, 'x') + "\r\n"), 431},
        {"a bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n<Delete/>\r\n0\r\n\r\n", 400},
        {"a body before the key is checked", "POST /v1/contracts HTTP/1.1\r\nHost: 127.0.0.1\r\n" + wrong +
                                                 "Content-Length: 10\r\n\r\n<Contract/>", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh connection, since each refusal is expected to close it.
        RawConnection connection(service_->Port());
        ASSERT_TRUE(connection.Send(c.request));
        // The refusal must be the only answer, it must announce the close, and the server must
        // then really close within 10 s.
        const std::vector<RawAnswer> answers = connection.ReadAnswers(1, 10s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, c.status) << answers[0].body;
        EXPECT_TRUE(answers[0].HasHeader("Connection: close")) << answers[0].head;
        EXPECT_TRUE(connection.ClosedWithin(10s));
    }
    // The same requests, framed once: answered, and the connection stays.
    RawConnection connection(service_->Port());
    // Three requests go out in one write: an authorised plan, the same POST with a single
    // Content-Length of 9, and a health check.
    ASSERT_TRUE(connection.Send(RawGet("/v1/plan?per-count=1", right) + post +
                                "Content-Length: 9\r\n\r\n<Delete/>" + RawGet("/v1/health")));
    const std::vector<RawAnswer> answers = connection.ReadAnswers(3, 10s);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[1].status, 200) << answers[1].body;
    EXPECT_EQ(answers[2].status, 200);
    // Well-framed requests keep the connection: the last answer announces no close, and the socket
    // is still open after 100 ms.
    EXPECT_FALSE(answers[2].HasHeader("Connection: close"));
    EXPECT_FALSE(connection.ClosedWithin(100ms));
}

// HTTP/1.0 asks for keep-alive by name and sees it named in the answer;
// the service ends such connections with the answer instead.
TEST_F(ServeFramingTest, AnHttp10ConnectionEndsWithItsAnswer) {
    RawConnection connection(service_->Port());
    // There is no Host line, which only HTTP/1.1 refuses above, and keep-alive is asked for by
    // name.
    ASSERT_TRUE(connection.Send("GET /v1/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    const std::vector<RawAnswer> answers = connection.ReadAnswers(1, 10s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
    // The keep-alive request is overridden: the answer says close, and the server does close.
    EXPECT_TRUE(answers[0].HasHeader("Connection: close"));
    EXPECT_TRUE(connection.ClosedWithin(10s));
}

// Requests sent back to back without waiting: each answered, in the order
// sent; the statuses tell the requests apart.
TEST_F(ServeFramingTest, PipelinedRequestsAreAnsweredInOrder) {
    const std::string right = Bearer(erp::kWebServiceUserId);
    // Three requests, then fifty, each batch sent in a single write.
    for (const int count : {3, 50}) {
        SCOPED_TRACE(count);
        std::string requests;
        std::vector<int> expected;
        for (int i = 0; i < count; ++i) {
            // A cycle of four requests with distinct outcomes: health 200, authorised plan 200,
            // unknown path 404, and plan without a key 401.
            switch (i % 4) {
                case 0: requests += RawGet("/v1/health"), expected.push_back(200); break;
                case 1: requests += RawGet("/v1/plan?per-count=2", right), expected.push_back(200); break;
                case 2: requests += RawGet("/v1/nothing"), expected.push_back(404); break;
                case 3: requests += RawGet("/v1/plan"), expected.push_back(401); break;
            }
        }
        RawConnection connection(service_->Port());
        ASSERT_TRUE(connection.Send(requests));
        // All answers come back on one connection, so their order is the order in which the server
        // wrote them.
        const std::vector<RawAnswer> answers = connection.ReadAnswers(expected.size(), 30s);
        ASSERT_EQ(answers.size(), expected.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, expected[i]) << "answer " << i;
            // The two 200s are told apart by the plan's body.
            if (expected[i] == 200 && i % 4 == 1) {
                EXPECT_NE(answers[i].body.find("<ArApPlan"), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace ovardx::testing
