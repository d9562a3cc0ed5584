#include "xml/DocumentText.h"

#include <array>

namespace ovardx::xml {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kXsiDeclaration = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
constexpr std::string_view kNil = " xsi:nil=\"true\"";

// As libxml2's xmlEncodeSpecialChars.
std::string_view Escaped(char c) {
    switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '"': return "&quot;";
        case '\r': return "&#13;";
        default: return {};
    }
}

// One lookup per byte of text.
constexpr auto kNeedsEscape = [] {
    std::array<bool, 256> needs{};
    for (const unsigned char c : {'<', '>', '&', '"', '\r'}) needs[c] = true;
    return needs;
}();

bool NeedsEscape(char c) { return kNeedsEscape[static_cast<unsigned char>(c)]; }

}  // namespace

DocumentText::DocumentText(TextEvents* events) : events_(events) { text_.append(kDeclaration); }

void DocumentText::StartRoot(const std::string& name) { Start(name, true, false); }

void DocumentText::StartElement(const std::string& name) { Start(name, false, false); }

void DocumentText::NilElement(const std::string& name) {
    Start(name, false, true);
    EndElement();
}

void DocumentText::Start(const std::string& name, bool root, bool nil) {
    if (tagOpen_) text_.push_back('>');
    if (!open_.empty()) LineBreak(open_.size());
    tagOpen_ = true;
    hasText_ = false;
    // Up to a NUL, as libxml2 reads names; measured once for both tags.
    const std::size_t length = std::char_traits<char>::length(name.c_str());
    open_.push_back({&name, length});
    text_.push_back('<');
    text_.append(name.data(), length);
    if (root) text_.append(kXsiDeclaration);
    if (nil) text_.append(kNil);
    if (events_ != nullptr) events_->StartElement(name, root, nil);
}

void DocumentText::Text(std::string_view text) {
    if (tagOpen_) text_.push_back('>');
    tagOpen_ = false;
    hasText_ = true;
    const std::size_t from = text_.size();
    text_.append(text);
    EndText(from);
}

void DocumentText::EndText(std::size_t from) {
    // The listeners hear the text as a parser reports it: unescaped.
    if (events_ != nullptr) events_->Characters(std::string_view(text_).substr(from));
    std::size_t at = from;
    while (at < text_.size() && !NeedsEscape(text_[at])) ++at;
    if (at == text_.size()) return;  // most texts
    escaping_.assign(text_, at);
    text_.resize(at);
    std::size_t written = 0;
    for (std::size_t i = 0; i < escaping_.size(); ++i) {
        if (!NeedsEscape(escaping_[i])) continue;
        text_.append(escaping_, written, i - written);
        text_.append(Escaped(escaping_[i]));
        written = i + 1;
    }
    text_.append(escaping_, written);
}

void DocumentText::EndElement() {
    const auto [named, length] = open_.back();
    const std::string& name = *named;
    if (tagOpen_) {
        text_.append("/>");
    } else {
        if (!hasText_) LineBreak(open_.size() - 1);
        text_.append("</");
        text_.append(name.data(), length);
        text_.push_back('>');
    }
    tagOpen_ = false;
    hasText_ = false;
    open_.pop_back();
    if (open_.empty()) text_.push_back('\n');
    if (events_ != nullptr) events_->EndElement(name);
}

// Before a tag inside the root: a parser reports it as character data.
void DocumentText::LineBreak(std::size_t depth) {
    const std::size_t from = text_.size();
    text_.push_back('\n');
    text_.append(2 * depth, ' ');
    if (events_ != nullptr) events_->Blanks(std::string_view(text_).substr(from));
}

std::string DocumentText::Take() {
    // The room reserved from the first record's size is not kept far
    // beyond the document: the caller may hold the text a long time.
    if (text_.capacity() > text_.size() + text_.size() / 2) text_.shrink_to_fit();
    return std::move(text_);
}

}  // namespace ovardx::xml
