/*
 * Turns libxml2's structured errors and the components' own findings into Problems, keeping only
 * the first, and turns them into text or a raised component error. The constructor saves the
 * thread's handler before installing itself, and the destructor puts it back. OnError only
 * records; Report records and then stops the attached parser.
 */
#include "xml/XmlError.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>

#include "ovardx/Error.h"

namespace ovardx::xml {

namespace {

// libxml2 messages end in a newline and some span two lines; fold them into
// one line.
std::string OneLine(const char* message) {
    std::string text = message == nullptr ? "unknown libxml2 error" : message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Whether the parser stands at the end of its input inside an element. A
// document cut inside a multi-byte character leaves up to three bytes the
// parser cannot take.
bool AtTheEndInsideAnElement(const xmlParserCtxt* parser) {
    constexpr long kPartialCharacter = 3;
    return parser != nullptr && parser->input != nullptr && parser->nameNr > 0 &&
           parser->input->end - parser->input->cur <= kPartialCharacter;
}

}  // namespace

std::string ProblemText(const Problem& problem) {
    std::string where;
    if (problem.line > 0) where = "line " + std::to_string(problem.line);
    if (problem.record > 0) where += (where.empty() ? "" : ", ") + std::string("record ") + std::to_string(problem.record);
    return where.empty() ? problem.message : where + ": " + problem.message;
}

void Fail(const std::string& text) { throw Error(errnum::kApplicationError, kXmlSource, text); }

ErrorCollector::ErrorCollector()
    : previousHandler_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    // The previous handler and context are saved in the initializer list first, so the destructor
    // can restore them.
    xmlSetStructuredErrorFunc(this, &ErrorCollector::OnError);
}

ErrorCollector::~ErrorCollector() { xmlSetStructuredErrorFunc(previousContext_, previousHandler_); }

void ErrorCollector::OnError(void* collector, xmlError* error) noexcept {
    auto* self = static_cast<ErrorCollector*>(collector);
    if (self == nullptr || error == nullptr || error->level == XML_ERR_WARNING) return;
    try {
        // An error without a line takes the attached parser's current line, or 0 when no parser is
        // attached.
        int line = error->line > 0 ? error->line : self->CurrentLine();
        // This is set only while nothing is kept yet, so it describes the first error.
        if (!self->first_) self->firstMetTheEnd_ = AtTheEndInsideAnElement(self->parser_);
        self->Keep(Problem{line, self->record_, OneLine(error->message)});
    } catch (...) {
        self->lost_ = true;
    }
}

const Problem& ErrorCollector::First() const {
    static const Problem kLost{0, 0, "out of memory while reporting an error"};
    return first_ ? *first_ : kLost;
}

void ErrorCollector::Report(std::string message) {
    Keep(Problem{CurrentLine(), record_, std::move(message)});
    StopIfFailed();
}

void ErrorCollector::Report(std::string message, int line) {
    Keep(Problem{line, record_, std::move(message)});
    StopIfFailed();
}

void ErrorCollector::StopIfFailed() noexcept {
    // A parser already in its EOF state is not stopped again.
    if (Failed() && parser_ != nullptr && parser_->instate != XML_PARSER_EOF) xmlStopParser(parser_);
}

int ErrorCollector::CurrentLine() const {
    return parser_ != nullptr && parser_->input != nullptr ? xmlSAX2GetLineNumber(parser_) : 0;
}

void ErrorCollector::Keep(Problem problem) {
    // Later problems are dropped, so the first one wins.
    if (!first_) first_ = std::move(problem);
}

}  // namespace ovardx::xml
