#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovardx::xml {

// What a parser reading the text would report, in the same order: an
// element whose start tag is complete, the character data of the open
// element, the end of an element. Names stay valid until their element ends.
class TextEvents {
public:
    virtual ~TextEvents() = default;
    // root: the element declares the xsi prefix; nil: it carries xsi:nil="true".
    virtual void StartElement(const std::string& name, bool root, bool nil) = 0;
    virtual void Characters(std::string_view text) = 0;
    virtual void EndElement(const std::string& name) = 0;
    // Character data the writer knows to be blanks only: the line break
    // and indentation before a tag. Heard as Characters unless a listener
    // makes use of knowing it.
    virtual void Blanks(std::string_view text) { Characters(text); }
};

// The text of a document in the layout of libxml2's xmlTextWriter with an
// indentation of two spaces, byte for byte: the XML declaration, one
// element per line, a text on the line of its element, an element without
// content as <name/>. Text is escaped as that writer does (&, <, >, " and
// carriage return); the caller passes valid names and XML-safe UTF-8.
// A name ends at a NUL, as libxml2's writer and validator read it, and must
// stay valid until its element ends.
class DocumentText {
public:
    // events, when given, hears of everything written inside the root element.
    explicit DocumentText(TextEvents* events);

    // The root carries the xsi namespace declaration.
    void StartRoot(const std::string& name);
    void StartElement(const std::string& name);
    // A complete element with xsi:nil="true".
    void NilElement(const std::string& name);
    // Not empty; an element has either text or elements.
    void Text(std::string_view text);
    void EndElement();

    // A complete element whose text write(buffer) appends to the document's
    // buffer itself, unescaped (as Text takes it); it is escaped there. When
    // write appends nothing the element is written as <name/>. Writing a
    // leaf this way builds no text of its own.
    template <class Write>
    void LeafElement(const std::string& name, Write&& write) {
        Start(name, false, false);
        text_.push_back('>');
        const std::size_t from = text_.size();
        write(text_);
        if (text_.size() == from) {
            text_.pop_back();  // no text: the start tag stays open for "/>"
        } else {
            tagOpen_ = false;
            hasText_ = true;
            EndText(from);
        }
        EndElement();
    }

    // Room for a document of about that many bytes in all.
    void Reserve(std::size_t bytes) { text_.reserve(bytes); }
    std::size_t Size() const { return text_.size(); }

    // The document, once the root has ended.
    std::string Take();

private:
    void Start(const std::string& name, bool root, bool nil);
    void LineBreak(std::size_t depth);
    // Reports the text written from that offset on and escapes it in place.
    void EndText(std::size_t from);

    TextEvents* events_;
    std::string text_;
    struct OpenElement {
        const std::string* name;
        std::size_t length;  // of the name as it is written
    };
    std::vector<OpenElement> open_;
    bool tagOpen_ = false;  // the start tag of the innermost open element lacks its '>'
    bool hasText_ = false;  // the innermost open element holds text
    std::string escaping_;  // the rest of a text being escaped; kept for its capacity
};

}  // namespace ovardx::xml
