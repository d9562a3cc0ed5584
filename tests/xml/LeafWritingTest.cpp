/*
 * Checks that the paths writing a leaf straight into an output buffer give the same result as the
 * slower paths they stand in for. AppendLeafText is compared with LeafText's answer for the same
 * value and type. DocumentText's LeafElement, fed by a callback that appends raw text, is compared
 * with StartElement, Text and EndElement on the same leaf, in both the finished text and the
 * events a TextEvents listener receives. Last, every value that SurelyValidValue accepts without
 * libxml2 is passed to libxml2's built-in schema type check, which must accept it too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <libxml/xmlschemastypes.h>

#include "ovardx/ValueDictionary.h"
#include "xml/DocumentText.h"
#include "xml/LeafText.h"
#include "xml/PlainValues.h"
#include "xml/XmlHandles.h"

namespace ovardx::xml {
namespace {

// Written onto text already in the buffer, a leaf is what LeafText answers
// alone: the replacements and the cut of a long text count from its start.
TEST(LeafWritingTest, AppendsWhatLeafTextAnswers) {
    // The buffer already holds text, so replacements and the cut of a long leaf must be counted
    // from the leaf's own start, not the buffer's.
    const std::string prefix = "<x>";
    // Five bytes over the limit, so the leaf must be cut.
    const std::string tooLong(kMaxTextBytes + 5, 'a');
    // Six bytes are appended to limit - 4 'a's, making limit + 2 bytes, so the cut falls inside
    // the last multibyte character.
    std::string cutInsideCharacter(kMaxTextBytes - 4, 'a');
    cutInsideCharacter += "\xE4\xBA\xBA\xE4\xBA\xBA";
    const struct {
        const char* what;
        Variant value;
        LeafType type;
    } cases[] = {
        {"empty", Variant(), LeafType::Text},
        {"boolean", Variant(true), LeafType::Text},
        {"smallest integer", Variant(static_cast<std::int64_t>(INT64_MIN)), LeafType::Text},
        {"double", Variant(1234.5), LeafType::Text},
        {"double rounded to 24 digits", Variant(1.0 / 3e8), LeafType::Text},
        {"double beyond 10^24", Variant(1e30), LeafType::Text},
        {"date", Variant(DateTime{2024, 2, 29}), LeafType::Date},
        {"date with a time", Variant(DateTime{2024, 2, 29, 23, 59, 59, 7}), LeafType::Date},
        {"date-time", Variant(DateTime{1753, 1, 1}), LeafType::DateTime},
        {"bytes", Variant(Bytes{0x00, 0xab, 0x10}), LeafType::HexBinary},
        {"markup characters", Variant("a&b<c>\"d\"\r\n"), LeafType::Text},
        {"not UTF-8", Variant("a\xC3(b\xFF\xEF\xBF\xBE"), LeafType::Text},
        {"control character", Variant("bell\x07"), LeafType::Text},
        {"too long", Variant(tooLong), LeafType::Text},
        {"cut inside a character", Variant(cutInsideCharacter), LeafType::Text},
    };
    // Each case starts from a fresh copy of the prefix, so an earlier case cannot affect the next.
    for (const auto& c : cases) {
        std::string buffer = prefix;
        AppendLeafText(c.value, c.type, buffer);
        EXPECT_EQ(buffer, prefix + LeafText(c.value, c.type)) << c.what;
    }
}

// The events a listener hears, one line each.
class Events final : public TextEvents {
public:
    // The two flags are ignored, so only element names, text and order are compared.
    void StartElement(const std::string& name, bool, bool) override { lines.push_back("start " + name); }
    // The text is copied because the view may not outlive the call.
    void Characters(std::string_view text) override { lines.push_back("text " + std::string(text)); }
    void EndElement(const std::string& name) override { lines.push_back("end " + name); }
    std::vector<std::string> lines;
};

// A leaf written into the buffer gives the text and events of the same
// leaf given as text: escaped in place, an empty one as <name/>.
TEST(LeafWritingTest, LeafElementWritesAsText) {
    // These texts need escaping in several places. The empty one checks that a leaf with no text
    // matches an element given no Text call.
    const std::string texts[] = {"", "plain", "&", "a<b>c", "\"quoted\"", "cr\r\nlf", "<<&&>>", "end&"};
    // Names must outlive their elements.
    const std::string root = "R", element = "T";
    for (const std::string& leaf : texts) {
        Events givenEvents;
        DocumentText given(&givenEvents);
        given.StartRoot(root);
        given.StartElement(element);
        // No Text call is made for the empty leaf, so both documents must write the same empty
        // element.
        if (!leaf.empty()) given.Text(leaf);
        given.EndElement();
        given.EndElement();

        Events writtenEvents;
        DocumentText written(&writtenEvents);
        written.StartRoot(root);
        // The callback appends the raw, unescaped leaf. LeafElement must escape it in place and
        // fire the same events as the separate calls.
        written.LeafElement(element, [&](std::string& out) { out.append(leaf); });
        written.EndElement();

        // Compares the finished document text, root and closing tags included.
        EXPECT_EQ(written.Take(), given.Take()) << leaf;
        // The events must match line for line, so a leaf written into the buffer may not, for
        // example, split its text into extra Characters events.
        EXPECT_EQ(writtenEvents.lines, givenEvents.lines) << leaf;
    }
}

// Looks up a libxml2 built-in type by its local name in the XML Schema namespace.
xmlSchemaType* BuiltIn(const char* name) {
    return xmlSchemaGetPredefinedType(XmlChars(name), XmlChars("http://www.w3.org/2001/XMLSchema"));
}

// What the plain validator takes without asking libxml2, libxml2 takes too;
// the forms documents are written in are among them.
TEST(LeafWritingTest, ValuesTakenWithoutLibxml2AreTakenByIt) {
    // Each case pairs the plain validator's type with the libxml2 name for the same type.
    const struct {
        PlainValueType type;
        const char* typeName;
        const char* text;
        // False means only that the plain validator is not sure. For example, "1." and "+1" are
        // valid decimals that it still declines, so libxml2 is not asked about them.
        bool surely;  // taken without libxml2
    } cases[] = {
        {PlainValueType::String, "string", "any < text", true},
        {PlainValueType::Decimal, "decimal", "0", true},
        {PlainValueType::Decimal, "decimal", "-1234.5", true},
        {PlainValueType::Decimal, "decimal", "0.000000003333333333333333", true},
        {PlainValueType::Decimal, "decimal", "123456789012345678901234", true},
        {PlainValueType::Decimal, "decimal", "12345678901234567890123.4", true},
        {PlainValueType::Decimal, "decimal", "000123456789012345678901234", true},
        {PlainValueType::Decimal, "decimal", "1234567890123456789012345", false},
        {PlainValueType::Decimal, "decimal", "0.0000000000000000000000001", false},
        {PlainValueType::Decimal, "decimal", "1.", false},
        {PlainValueType::Decimal, "decimal", ".5", false},
        {PlainValueType::Decimal, "decimal", "+1", false},
        {PlainValueType::Decimal, "decimal", "NaN", false},
        {PlainValueType::Decimal, "decimal", "1e5", false},
        {PlainValueType::Decimal, "decimal", "", false},
        {PlainValueType::Decimal, "decimal", "-", false},
        {PlainValueType::Integer, "integer", "-922337203685477580", true},
        {PlainValueType::Integer, "integer", "9223372036854775807", false},
        {PlainValueType::Long, "long", "999999999999999999", true},
        {PlainValueType::Long, "long", "9223372036854775808", false},
        {PlainValueType::Int, "int", "-999999999", true},
        {PlainValueType::Int, "int", "2147483648", false},
        {PlainValueType::Short, "short", "9999", true},
        {PlainValueType::Short, "short", "-32769", false},
        {PlainValueType::Short, "short", "1.0", false},
        {PlainValueType::Boolean, "boolean", "true", true},
        {PlainValueType::Boolean, "boolean", "0", true},
        {PlainValueType::Boolean, "boolean", "True", false},
        {PlainValueType::Date, "date", "2024-02-29", true},
        {PlainValueType::Date, "date", "2000-02-29", true},
        {PlainValueType::Date, "date", "0001-01-01", true},
        {PlainValueType::Date, "date", "9999-12-31", true},
        {PlainValueType::Date, "date", "1900-02-29", false},
        {PlainValueType::Date, "date", "2023-04-31", false},
        {PlainValueType::Date, "date", "0000-01-01", false},
        {PlainValueType::Date, "date", "10000-01-01", false},
        {PlainValueType::Date, "date", "2024-03-05T00:00:00", false},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T09:30:00", true},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T23:59:59.999", true},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T24:00:00", false},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T09:60:00", false},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T09:30:00.", false},
        {PlainValueType::DateTime, "dateTime", "2024-03-05T09:30:00Z", false},
        {PlainValueType::DateTime, "dateTime", "2024-03-05", false},
        {PlainValueType::HexBinary, "hexBinary", "00AFff1f", true},
        {PlainValueType::HexBinary, "hexBinary", "ABC", false},
        {PlainValueType::HexBinary, "hexBinary", "0G", false},
        {PlainValueType::Other, "double", "1.5", false},
    };
    // In these cases the plain validator accepts at most 24 digits, and leading zeros are not
    // counted. So "000123456789012345678901234" is accepted, while "1234567890123456789012345",
    // with 25 digits, is not.
    for (const auto& c : cases) {
        const bool surely = SurelyValidValue(c.type, c.text);
        EXPECT_EQ(surely, c.surely) << c.typeName << " '" << c.text << "'";
        if (surely) {
            // Only values the plain validator accepts are checked here. libxml2 returns 0 when the
            // text is valid, and the NoNorm form applies no whitespace normalization first.
            EXPECT_EQ(xmlSchemaValPredefTypeNodeNoNorm(BuiltIn(c.typeName), XmlChars(c.text), nullptr, nullptr), 0)
                << c.typeName << " '" << c.text << "'";
        }
    }
}

}  // namespace
}  // namespace ovardx::xml
