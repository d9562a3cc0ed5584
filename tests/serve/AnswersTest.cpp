// The error answers' shape: library texts split into their fields, and the
// request id put into error bodies only.
#include "tools/ovardx/serve/Answers.h"

#include <gtest/gtest.h>

#include <string>

namespace ovardx::serve {
namespace {

// Labels may be English or Chinese and lines may end in \r\n or \n. The number is read as a signed
// integer, and an empty description stays empty. A description runs to the end of the text even
// when it holds further labels.
TEST(SplitErrorTextTest, TakesTheThreeLabelledLinesApartInAnyLanguage) {
    struct Case {
        std::string text;
        ErrorFields expected;
    };
    // Other text falls back to number 0, source OVArDataExchange and the whole text as
    // description. This covers text with no labels, a number such as x5, a missing description
    // line and empty text.
    const Case cases[] = {
        {"Error number:5\r\nError source:OVArDataExchange.clsArapPlan.Export\r\nError description:Invalid timestamp",
         {5, "OVArDataExchange.clsArapPlan.Export", "Invalid timestamp"}},
        {"错误号:-2147467259\r\n错误源:tessaCustomer.RPContractUpdate\r\n错误描述:客户不能为空",
         {-2147467259, "tessaCustomer.RPContractUpdate", "客户不能为空"}},
        {"錯誤號:13\n錯誤源:S\n錯誤描述:", {13, "S", ""}},
        // A description holding another error's text keeps it whole.
        {"Error number:1\r\nError source:A\r\nError description:outer: Error number:2\r\nError source:B",
         {1, "A", "outer: Error number:2\r\nError source:B"}},
        // Anything else is all description, from the library.
        {"The current user is not authorized to process data through WebServices!",
         {0, "OVArDataExchange", "The current user is not authorized to process data through WebServices!"}},
        {"Error number:x5\r\nError source:S\r\nError description:D",
         {0, "OVArDataExchange", "Error number:x5\r\nError source:S\r\nError description:D"}},
        {"Error number:5\r\nError source:S", {0, "OVArDataExchange", "Error number:5\r\nError source:S"}},
        {"", {0, "OVArDataExchange", ""}},
    };
    // Each field is checked on its own, so a failure shows which one differs.
    for (const Case& c : cases) {
        const ErrorFields fields = SplitErrorText(c.text);
        EXPECT_EQ(fields.number, c.expected.number) << c.text;
        EXPECT_EQ(fields.source, c.expected.source) << c.text;
        EXPECT_EQ(fields.description, c.expected.description) << c.text;
    }
}

TEST(ErrorBodyTest, EveryErrorHasOneShapeAndOnlyErrorsGetTheRequestId) {
    HttpResponse refused;
    // For 400 the body holds error bad_request, the text as both message and description, number
    // 0, source ovardx serve, kind input and the named parameter.
    AnswerError(refused, 400, "per-count must be a whole number from 1 to 1000", "per-count");
    StampRequestId(refused, "abc-1");
    const auto body = nlohmann::json::parse(refused.body);
    EXPECT_EQ(body, nlohmann::json({{"error", "bad_request"},
                                    {"message", "per-count must be a whole number from 1 to 1000"},
                                    {"number", 0},
                                    {"source", "ovardx serve"},
                                    {"description", "per-count must be a whole number from 1 to 1000"},
                                    {"kind", "input"},
                                    {"request_id", "abc-1"},
                                    {"parameter", "per-count"}}));

    // A library error body takes its number from the split text and its kind from FailureKind. It
    // has no parameter, and its request_id is null until stamped.
    const auto library = LibraryErrorBody(503, FailureKind::Unavailable,
                                          "Error number:-2147217871\r\nError source:P\r\nError description:locked");
    EXPECT_EQ(library["number"], -2147217871);
    EXPECT_EQ(library["kind"], "unavailable");
    EXPECT_FALSE(library.contains("parameter"));
    EXPECT_TRUE(library["request_id"].is_null());

    // A page keeps its body byte for byte.
    HttpResponse page;
    page.SetContent("<ArApPlan/>", "application/xml; charset=utf-8");
    // StampRequestId leaves a body that is not an error body unchanged.
    StampRequestId(page, "abc-2");
    EXPECT_EQ(page.body, "<ArApPlan/>");
}

TEST(ErrorBodyTest, TheServicesOwnRefusalsHaveTheKindOfTheirStatus) {
    const struct {
        int status;
        const char* kind;
    } cases[] = {{400, "input"},         {401, "access-refused"}, {403, "access-refused"}, {404, "not-found"},
                 {405, "input"},         {408, "input"},          {413, "input"},          {431, "input"},
                 {500, "internal"},      {503, "unavailable"}};
    // The kind follows the status alone: 401 and 403 give access-refused, 404 not-found, the other
    // listed 4xx input, 500 internal and 503 unavailable.
    for (const auto& c : cases) EXPECT_EQ(ErrorBody(c.status, "x")["kind"], c.kind) << c.status;
}

}  // namespace
}  // namespace ovardx::serve
