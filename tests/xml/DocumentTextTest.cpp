/*
 * Tests the XML writer and validators against libxml2. DocumentText writes a document from element
 * calls while passing each step to a TextEvents sink. Its text must match libxml2's indenting
 * writer byte for byte, and the events it passes on must match what libxml2's SAX2 parser reports
 * for that text. A StreamValidator fed those events must judge each document as ParseDocument
 * judges the finished text. A PlainSchema is built only for schemas within a narrow feature set,
 * and its PlainValidator, fed alongside a StreamValidator through a TextEventsTee, must never
 * accept what libxml2 rejects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/schemasInternals.h>
#include <libxml/xmlwriter.h>

#include "xml/DocumentParser.h"
#include "xml/DocumentText.h"
#include "xml/PlainSchema.h"
#include "xml/SchemaFile.h"
#include "xml/StreamValidator.h"
#include "xml/TextEventsTee.h"
#include "xml/XmlHandles.h"
#include "XmlTestSupport.h"

namespace ovardx::xmltest {
namespace {

using xml::XmlChars;

// The namespace the root binds to the xsi prefix, and the one the nil attribute belongs to; the
// libxml2 writer declares it on the root and the SAX callbacks compare against it.
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// An element with text, or nil, or child elements.
struct Element {
    std::string name;
    // Absent and empty text are written alike, since both WriteWith overloads skip empty text, so
    // Leaf(name, "") is written as an element with no content.
    std::optional<std::string> text;
    // Nil() leaves text and children empty, and the DocumentText overload writes a nil element
    // from its name alone.
    bool nil = false;
    // Text and children may be set together, which NearlyValidDocuments uses to put text among
    // elements as a fault.
    std::vector<Element> children;
};

Element Leaf(std::string name, std::string text) { return {std::move(name), std::move(text), false, {}}; }
Element Nil(std::string name) { return {std::move(name), std::nullopt, true, {}}; }
Element Parent(std::string name, std::vector<Element> children) {
    return {std::move(name), std::nullopt, false, std::move(children)};
}

// The events as one text per event; adjacent character data joined, as a
// parser may split it anywhere.
class Trace final : public xml::TextEvents {
public:
    // Names as libxml2 reads them: up to a NUL.
    void StartElement(const std::string& name, bool root, bool nil) override {
        // A start line reads, for example, 'start R root' or 'start N nil'; the SAX side must
        // derive the same two flags from namespace and attribute data for the lines to compare
        // equal.
        lines_.push_back("start " + std::string(name.c_str()) + (root ? " root" : "") + (nil ? " nil" : ""));
    }
    void Characters(std::string_view text) override {
        // A new line is opened only when the last line is not already text, so Characters("a")
        // followed by Characters("b") gives the single line 'text ab', and text that the writer
        // and the parser split differently still compares equal.
        if (lines_.empty() || lines_.back().rfind("text ", 0) != 0) lines_.push_back("text ");
        lines_.back().append(text);
    }
    // Cutting at a NUL here, as in StartElement, keeps the end line of a name with an embedded NUL
    // matching its start line.
    void EndElement(const std::string& name) override { lines_.push_back("end " + std::string(name.c_str())); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Mirrors the libxml2 overload below step for step. A nil element is one NilElement call with no
// EndElement. Other elements open with StartRoot at the top and StartElement below, then take
// their text, their children in order and one EndElement. Since the outputs are compared byte for
// byte, StartRoot must produce the xsi declaration the libxml2 overload writes on the root.
void WriteWith(xml::DocumentText& text, const Element& element, bool root) {
    if (element.nil) return text.NilElement(element.name);
    root ? text.StartRoot(element.name) : text.StartElement(element.name);
    if (element.text && !element.text->empty()) text.Text(*element.text);
    for (const Element& child : element.children) WriteWith(text, child, false);
    text.EndElement();
}

// libxml2's own writer with the same settings, as the layout to match.
void WriteWith(xmlTextWriter* writer, const Element& element, bool root) {
    xmlTextWriterStartElement(writer, XmlChars(element.name.c_str()));
    // Only the root declares the xsi prefix, and the xsi:nil attributes of nested elements are
    // resolved against that declaration.
    if (root) xmlTextWriterWriteAttribute(writer, XmlChars("xmlns:xsi"), XmlChars(kXsiNamespace));
    if (element.nil) xmlTextWriterWriteAttribute(writer, XmlChars("xsi:nil"), XmlChars("true"));
    // xmlTextWriterWriteString escapes markup characters in the text, and DocumentText must escape
    // the same way to pass the escapes case.
    if (element.text && !element.text->empty()) xmlTextWriterWriteString(writer, XmlChars(element.text->c_str()));
    for (const Element& child : element.children) WriteWith(writer, child, false);
    xmlTextWriterEndElement(writer);
}

std::string LibxmlText(const Element& root) {
    xml::BufferHandle buffer(xmlBufferCreate());
    xml::TextWriterHandle writer(xmlNewTextWriterMemory(buffer.get(), 0));
    // Indent level 1 with two spaces per level, and a declaration of version 1.0 in UTF-8 with no
    // standalone, set the layout DocumentText has to reproduce.
    xmlTextWriterSetIndent(writer.get(), 1);
    xmlTextWriterSetIndentString(writer.get(), XmlChars("  "));
    xmlTextWriterStartDocument(writer.get(), "1.0", "UTF-8", nullptr);
    WriteWith(writer.get(), root, true);
    xmlTextWriterEndDocument(writer.get());
    // The writer is released before the buffer is read so that all it wrote is in the buffer; the
    // copy then takes the buffer's stated length.
    writer.reset();
    return std::string(xml::Chars(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

// What libxml2's SAX2 parser reports of the text.
std::vector<std::string> ParsedEvents(const std::string& text) {
    Trace trace;
    // A zeroed handler marked with XML_SAX2_MAGIC makes libxml2 report elements through the
    // namespace-aware startElementNs and endElementNs; callbacks left null are not called.
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    // The lambdas capture nothing, so they convert to the plain function pointers the handler
    // holds; context is the Trace passed to xmlSAXUserParseMemory.
    sax.startElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int namespaceCount,
                            const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes) {
        // The root is recognized by exactly one namespace declaration, given as a prefix and URI
        // pair in namespaces[0] and namespaces[1].
        const bool root = namespaceCount == 1 && xmlStrEqual(namespaces[0], XmlChars("xsi")) &&
                          xmlStrEqual(namespaces[1], XmlChars(kXsiNamespace));
        // libxml2 gives each attribute as five pointers: local name, prefix, URI, value start and
        // value end. So attributes[0] is the name and attributes[2] its namespace. The value is
        // not NUL-terminated, hence the view built from the pointer difference.
        const bool nil = attributeCount == 1 && xmlStrEqual(attributes[0], XmlChars("nil")) &&
                         xmlStrEqual(attributes[2], XmlChars(kXsiNamespace)) &&
                         std::string_view(xml::Chars(attributes[3]), attributes[4] - attributes[3]) == "true";
        static_cast<Trace*>(context)->StartElement(xml::Chars(name), root, nil);
    };
    sax.characters = [](void* context, const xmlChar* text, int length) {
        static_cast<Trace*>(context)->Characters(std::string_view(xml::Chars(text), static_cast<std::size_t>(length)));
    };
    // Blank text reaches the trace whether libxml2 reports it as characters or as ignorable
    // whitespace, so the indentation between elements appears among the parsed events.
    sax.ignorableWhitespace = sax.characters;
    sax.endElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
        static_cast<Trace*>(context)->EndElement(xml::Chars(name));
    };
    // A non-zero result means the text did not parse; the expectation records that, and the events
    // seen up to the failure are still returned.
    EXPECT_EQ(xmlSAXUserParseMemory(&sax, &trace, text.data(), static_cast<int>(text.size())), 0);
    return trace.Lines();
}

// The text is libxml2's writer's to the byte, and the events are what a
// parser of that text reports.
TEST(DocumentTextTest, WritesAsLibxml2AndReportsWhatAParserReads) {
    // The cases cover characters that need escaping, a ]]> sequence, carriage returns and tabs,
    // line breaks inside text, non-ASCII bytes, names with an embedded NUL (which both sides cut
    // at the NUL), and empty and nil elements at several depths.
    const struct {
        const char* what;
        Element root;
    } cases[] = {
        {"empty root", Parent("Delete", {})},
        {"records", Parent("Delete", {Parent("Record", {Leaf("Remark", "r"), Nil("UUID")}),
                                      Parent("Record", {Leaf("Remark", ""), Leaf("UUID", "u")})})},
        {"escapes", Parent("R", {Leaf("T", "a\"b\r\nc<d>&e'f\t]]>"), Leaf("U", "\xE4\xBA\xBA \xEF\xBF\xBD")})},
        {"text over lines", Parent("R", {Leaf("T", "\n two\n\n  lines \n")})},
        {"name with a NUL", Parent("R", {Leaf(std::string("T\0U", 3), "t"), Parent(std::string("P\0", 2), {Nil("N")})})},
        {"nesting and empty elements",
         Parent("R", {Parent("A", {Parent("B", {Parent("C", {Leaf("D", "d")}), Parent("E", {})}), Nil("F")}),
                      Parent("G", {})})},
    };
    for (const auto& c : cases) {
        Trace events;
        // The writer passes each event to the Trace as it writes, so one pass gives both the text
        // and the events to compare.
        xml::DocumentText text(&events);
        WriteWith(text, c.root, true);
        // Take is called once the root is closed; the text is compared with libxml2's and then
        // parsed again, so the writer, the events and the parser must all agree.
        const std::string written = text.Take();
        EXPECT_EQ(written, LibxmlText(c.root)) << c.what;
        EXPECT_EQ(events.Lines(), ParsedEvents(written)) << c.what;
    }
}

// One element of each kind of content the validator treats apart.
constexpr const char* kContentSchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="R">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Empty" minOccurs="0"><xs:complexType/></xs:element>
        <xs:element name="Number" type="xs:decimal" minOccurs="0" nillable="true"/>
        <xs:element name="Fixed" type="xs:string" fixed="F" minOccurs="0"/>
        <xs:element name="Mixed" minOccurs="0">
          <xs:complexType mixed="true">
            <xs:sequence><xs:element name="I" type="xs:int" minOccurs="0"/></xs:sequence>
          </xs:complexType>
        </xs:element>
        <xs:element name="Any" minOccurs="0">
          <xs:complexType>
            <xs:sequence><xs:any processContents="lax" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
          </xs:complexType>
        </xs:element>
        <xs:element name="Items" minOccurs="0">
          <xs:complexType>
            <xs:sequence><xs:element name="Item" type="xs:string" maxOccurs="2"/></xs:sequence>
          </xs:complexType>
        </xs:element>
        <xs:element name="Name" type="xs:QName" minOccurs="0"/>
        <xs:element name="Required" type="xs:string"/>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>)";

// The validator fed while the text is written judges every document as
// the parse of its text does.
TEST(StreamValidatorTest, JudgesAsTheParseOfTheText) {
    const xml::SchemaFile schema("content.xsd", kContentSchema);
    const Element required = Leaf("Required", "x");
    // Values that are valid only after whitespace handling, such as ' 1.5\r\n' for a decimal,
    // pass, as does an empty xs:string. ' F' fails the fixed value because string whitespace is
    // kept. A QName with the xsi prefix is valid because the root declares xsi, while 'p:x' uses
    // an undeclared prefix.
    const struct {
        const char* what;
        Element root;
        bool valid;
    } cases[] = {
        {"least", Parent("R", {required}), true},
        {"every kind of content",
         Parent("R", {Parent("Empty", {}), Leaf("Number", " 1.5\r\n"), Leaf("Fixed", "F"), Parent("Mixed", {Leaf("I", "3")}),
                      Parent("Any", {Parent("Other", {Leaf("Deep", "d"), Nil("N")})}),
                      Parent("Items", {Leaf("Item", "a"), Leaf("Item", "")}), Leaf("Required", "")}),
         true},
        {"nil where nillable", Parent("R", {Nil("Number"), required}), true},
        {"name with the root's prefix", Parent("R", {Leaf("Name", "xsi:x"), required}), true},
        {"name with an unknown prefix", Parent("R", {Leaf("Name", "p:x"), required}), false},
        {"root not declared", Parent("Q", {required}), false},
        {"missing element", Parent("R", {Leaf("Number", "1")}), false},
        {"out of order", Parent("R", {required, Leaf("Number", "1")}), false},
        {"not a decimal", Parent("R", {Leaf("Number", "abc"), required}), false},
        {"nil where not nillable", Parent("R", {Nil("Fixed"), required}), false},
        {"not the fixed value", Parent("R", {Leaf("Fixed", " F"), required}), false},
        {"element in empty content", Parent("R", {Parent("Empty", {Leaf("X", "x")}), required}), false},
        {"text in empty content", Parent("R", {Leaf("Empty", " "), required}), false},
        {"text in element content", Parent("R", {Leaf("Items", "a"), required}), false},
        {"element in simple content", Parent("R", {Parent("Required", {Leaf("X", "x")})}), false},
        {"invalid in mixed content", Parent("R", {Parent("Mixed", {Leaf("I", "x")}), required}), false},
        {"too many items", Parent("R", {Parent("Items", {Leaf("Item", "a"), Leaf("Item", "b"), Leaf("Item", "c")}), required}),
         false},
    };
    for (const auto& c : cases) {
        // Each case gets its own validator and writer, so no verdict carries from one document
        // into the next.
        xml::StreamValidator validator(schema);
        xml::DocumentText text(&validator);
        WriteWith(text, c.root, true);
        const std::string written = text.Take();
        EXPECT_EQ(validator.Valid(), c.valid) << c.what;
        // The verdict from the events must equal the verdict from parsing the written text; a
        // result holding a value counts as a rejection, so an empty result means valid.
        EXPECT_EQ(!xml::ParseDocument(written, schema, c.root.name, nullptr).has_value(), c.valid) << c.what;
    }
}


// --- The plain schema and its validator --------------------------------------

constexpr const char* kXsdHead =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" elementFormDefault="unqualified">)";

// Wraps a body in a schema element with unqualified local elements and no target namespace.
std::string SchemaText(const std::string& body) { return kXsdHead + body + "</xs:schema>"; }

TEST(PlainSchemaTest, ReadsOnlyPlainSchemas) {
    // The schemas read from disk must all be plain, whatever the table below rejects.
    for (const char* plain : {"ArApPlan.xsd", "ReceiveBill.xsd", "Delete.xsd", "ArContract.xsd"}) {
        const xml::SchemaFile schema(SchemaPath(plain), ReadTextFile(SchemaPath(plain)));
        EXPECT_NE(schema.Plain(), nullptr) << plain;
    }

    const std::string leaf = R"(<xs:element name="A" type="xs:string"/>)";
    // Each body varies the accepted sequence-of-leaves case by one feature. Among simple types, a
    // restriction of a built-in base by one pattern and a union of named types are accepted. A
    // second pattern, another facet, a restriction of a restriction, an anonymous member or simple
    // type, and a list are not.
    const struct {
        const char* what;
        std::string body;
        bool plain;
    } cases[] = {
        {"sequence of leaves", R"(<xs:element name="R"><xs:complexType><xs:sequence>)" + leaf +
                                   R"(</xs:sequence></xs:complexType></xs:element>)", true},
        {"named type with annotation", R"(<xs:complexType name="T"><xs:annotation><xs:documentation>d</xs:documentation>
             </xs:annotation><xs:sequence>)" + leaf + R"(</xs:sequence></xs:complexType><xs:element name="R" type="T"/>)",
         true},
        {"attribute", R"(<xs:element name="R"><xs:complexType><xs:sequence>)" + leaf +
                          R"(</xs:sequence><xs:attribute name="a"/></xs:complexType></xs:element>)", false},
        {"choice", R"(<xs:element name="R"><xs:complexType><xs:choice>)" + leaf +
                       R"(</xs:choice></xs:complexType></xs:element>)", false},
        {"repeated sequence", R"(<xs:element name="R"><xs:complexType><xs:sequence maxOccurs="2">)" + leaf +
                                  R"(</xs:sequence></xs:complexType></xs:element>)", false},
        {"one name twice", R"(<xs:element name="R"><xs:complexType><xs:sequence>)" + leaf +
                               R"(<xs:element name="B" type="xs:int"/>)" + leaf +
                               R"(</xs:sequence></xs:complexType></xs:element>)", false},
        {"fixed value", R"(<xs:element name="R" type="xs:string" fixed="x"/>)", false},
        {"default value", R"(<xs:element name="R"><xs:complexType><xs:sequence>
             <xs:element name="A" type="xs:string" default="d"/></xs:sequence></xs:complexType></xs:element>)", false},
        {"pattern", R"(<xs:simpleType name="S"><xs:restriction base="xs:date"><xs:pattern value="\d{4}-\d{2}-\d{2}"/>
             </xs:restriction></xs:simpleType><xs:element name="R" type="S"/>)", true},
        {"union", R"(<xs:simpleType name="S"><xs:restriction base="xs:int"><xs:pattern value="\d"/></xs:restriction>
             </xs:simpleType><xs:simpleType name="U"><xs:union memberTypes="S xs:date"/></xs:simpleType>
             <xs:element name="R" type="U"/>)", true},
        {"facet other than a pattern", R"(<xs:simpleType name="S"><xs:restriction base="xs:string"><xs:maxLength value="2"/>
             </xs:restriction></xs:simpleType><xs:element name="R" type="S"/>)", false},
        {"two patterns", R"(<xs:simpleType name="S"><xs:restriction base="xs:string"><xs:pattern value="a"/>
             <xs:pattern value="b"/></xs:restriction></xs:simpleType><xs:element name="R" type="S"/>)", false},
        {"restriction of a restriction", R"(<xs:simpleType name="S"><xs:restriction base="xs:string">
             <xs:pattern value="a+"/></xs:restriction></xs:simpleType><xs:simpleType name="T">
             <xs:restriction base="S"><xs:pattern value="a"/></xs:restriction></xs:simpleType>
             <xs:element name="R" type="T"/>)", false},
        {"union of anonymous types", R"(<xs:simpleType name="U"><xs:union><xs:simpleType>
             <xs:restriction base="xs:int"/></xs:simpleType></xs:union></xs:simpleType><xs:element name="R" type="U"/>)",
         false},
        {"list type", R"(<xs:simpleType name="L"><xs:list itemType="xs:int"/></xs:simpleType>
             <xs:element name="R" type="L"/>)", false},
        {"anonymous simple type", R"(<xs:element name="R"><xs:simpleType><xs:restriction base="xs:int">
             <xs:pattern value="\d"/></xs:restriction></xs:simpleType></xs:element>)", false},
        {"type not on the list", R"(<xs:element name="R" type="xs:QName"/>)", false},
        {"any type", R"(<xs:element name="R"/>)", false},
        {"mixed content", R"(<xs:element name="R"><xs:complexType mixed="true"><xs:sequence>)" + leaf +
                              R"(</xs:sequence></xs:complexType></xs:element>)", false},
        {"wildcard", R"(<xs:element name="R"><xs:complexType><xs:sequence><xs:any/></xs:sequence>
             </xs:complexType></xs:element>)", false},
        {"reference", R"(<xs:element name="A" type="xs:string"/><xs:element name="R"><xs:complexType><xs:sequence>
             <xs:element ref="A"/></xs:sequence></xs:complexType></xs:element>)", false},
        {"derived type", R"(<xs:complexType name="B"><xs:sequence>)" + leaf + R"(</xs:sequence></xs:complexType>
             <xs:complexType name="D"><xs:complexContent><xs:extension base="B"/></xs:complexContent></xs:complexType>
             <xs:element name="R" type="D"/>)", false},
        {"identity constraint", R"(<xs:element name="R"><xs:complexType><xs:sequence>)" + leaf +
                                    R"(</xs:sequence></xs:complexType><xs:unique name="u"><xs:selector xpath="A"/>
             <xs:field xpath="."/></xs:unique></xs:element>)", false},
    };
    for (const auto& c : cases) {
        const xml::SchemaFile schema("case.xsd", SchemaText(c.body));
        EXPECT_EQ(schema.Plain() != nullptr, c.plain) << c.what;
    }
    // A target namespace alone makes a schema non-plain, even one declaring a single string
    // element.
    const xml::SchemaFile targeted(
        "case.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t">
                         <xs:element name="R" type="xs:string"/></xs:schema>)");
    EXPECT_EQ(targeted.Plain(), nullptr) << "target namespace";
}

// Random documents near the schema: mostly valid, with now and then a value
// of another type, an element too few or too many, one out of place or
// unknown, nil where it is not allowed, text or elements where they are not.
class NearlyValidDocuments {
public:
    // One fault in about `faultOdds` places: larger documents need rarer
    // faults for some of them to stay valid.
    NearlyValidDocuments(unsigned seed, int faultOdds) : random_(seed), faultOdds_(faultOdds) {}

    Element Next(const xml::PlainSchema::Element& root) { return Build(root, 0); }

private:
    // True with a chance of 1 in faultOdds_: with 80, about one draw in 80.
    bool Rarely() { return std::uniform_int_distribution<int>(1, faultOdds_)(random_) == 1; }
    // Uniform over 0 to bound - 1; bound must be at least 1.
    std::size_t Below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    // Walks the declaration top down. A nillable element is nil one time in four, a simple one
    // gets a value, and a complex one gets each sequence child a drawn number of times. Each
    // Rarely() draw on the way may add one fault.
    Element Build(const xml::PlainSchema::Element& declaration, int depth) {
        // Rarely() makes even a non-nillable element nil, which is one of the faults.
        if ((declaration.nillable && Below(4) == 0) || Rarely()) return Nil(declaration.name);
        if (declaration.type->Simple()) {
            // Element content under a simple type is a fault. One value in 20 comes from kValues
            // whatever the type, and it may or may not fit.
            if (Rarely()) return Parent(declaration.name, {Leaf("X", "x")});
            if (Below(20) == 0) return Leaf(declaration.name, kValues[Below(std::size(kValues))]);
            const std::vector<std::string> fitting = Fitting(*declaration.type);
            return Leaf(declaration.name, fitting[Below(fitting.size())]);
        }
        std::vector<Element> children;
        for (const xml::PlainSchema::Element& child : declaration.type->sequence) {
            // The count lies between minOccurs and the smaller of maxOccurs and 3: for minOccurs 1
            // and unbounded maxOccurs, Below(3) adds 0 to 2, giving 1 to 3 occurrences.
            std::size_t count = child.minOccurs + Below(std::min<std::size_t>(child.maxOccurs, 3) - child.minOccurs + 1);
            // One fault drops an occurrence, or adds one where the draw gave none; the next line
            // may add one more.
            if (Rarely()) count = count == 0 ? 1 : count - 1;
            if (Rarely()) ++count;
            // Unbounded children of the root get a fresh count of 0 to 3, overriding the faults
            // above, so the root can end with no children; the caller skips such documents.
            if (depth == 0 && child.maxOccurs == SIZE_MAX) count = Below(4);
            for (std::size_t i = 0; i < count; ++i) children.push_back(Build(child, depth + 1));
        }
        // The random index may be 0, so this swap sometimes leaves the order as it was.
        if (children.size() > 1 && Rarely()) std::swap(children[0], children[Below(children.size())]);
        // The unknown element may go anywhere, the end included, since the index ranges up to
        // children.size().
        if (Rarely()) children.insert(children.begin() + Below(children.size() + 1), Leaf("Unknown", "u"));
        Element element = Parent(declaration.name, std::move(children));
        // The text is either a word or blanks only, placed beside whatever children the element
        // has.
        if (Rarely()) element.text = Below(2) == 0 ? "text" : " \n ";
        return element;
    }

    // Those of a built-in type; of a restriction, its base's (not all of
    // them match its pattern); of a union, its members'.
    static std::vector<std::string> Fitting(const xml::PlainSchema::Type& type) {
        // kFitting.at throws std::out_of_range for a built-in type not listed there, which would
        // end the test.
        if (type.kind == xml::PlainSchema::Kind::BuiltIn) return kFitting.at(xml::Chars(type.simple->name));
        if (type.kind == xml::PlainSchema::Kind::Restriction) return Fitting(*type.base);
        std::vector<std::string> fitting;
        // A union offers the values of all its members in member order, with duplicates kept.
        for (const xml::PlainSchema::Type* member : type.members) {
            const std::vector<std::string> more = Fitting(*member);
            fitting.insert(fitting.end(), more.begin(), more.end());
        }
        return fitting;
    }

    // Values tried against any simple type: empty and padded text, signs, exponents, values just
    // inside and outside the 16-bit and 64-bit integer ranges, impossible days and hours, time
    // zones, hexadecimal forms, booleans, special doubles, a non-ASCII sequence and overlong
    // numbers.
    static constexpr const char* kValues[] = {
        "", "0", "1", "-1", "+1", " 12.50 ", "1.", ".5", "1e5", "abc", "-0", " 7\n", "\t1\t", "1 2",
        "2024-02-29T13:45:10", "2023-02-29T00:00:00", "2024-02-29", "2024-13-01", "2024-02-29T24:00:00",
        "2024-02-29T13:45:10.250Z", "2024-02-29T13:45:10+08:00", " 2024-02-29T13:45:10 ", "0000000000000001",
        "ABC", "0x01", "0a0B", "true", "false", "TRUE", "32767", "32768", "-32769", "9223372036854775807",
        "9223372036854775808", "1.7976931348623157E308", "INF", "NaN", "\xE4\xBA\xBA",
        "00000000000000000000000000001.000000000000000000000000000001", "12345678901234567890123456789012345"};
    // Values of each type, in more than one form.
    inline static const std::map<std::string, std::vector<std::string>> kFitting = {
        {"string", {"", "text", " spaced \n"}},
        {"decimal", {"12.50", "-0.5", "0"}},
        {"int", {"7", "-2147483648"}},
        {"short", {"-32768", "12"}},
        {"long", {"9223372036854775807", "0"}},
        {"integer", {"123456789012345678901234567890", "-1"}},
        {"boolean", {"true", "0"}},
        {"double", {"1.5E3", "-0", "INF"}},
        {"dateTime", {"2024-02-29T13:45:10", "2024-01-01T00:00:00.5", "2024-01-01T00:00:00Z"}},
        {"date", {"2024-02-29", "1999-12-31", "2024-03-05+08:00"}},
        {"hexBinary", {"00FF", "", "abcdef"}},
    };
    // Seeded in the constructor; every draw in Build goes through it.
    std::mt19937 random_;
    int faultOdds_;
};

// Whenever the plain validator takes a document, libxml2's takes it too. It
// leaves to libxml2 only what it does not decide (values with blanks around
// them), so nearly every valid document is validated once.
void ExpectTakesOnlyWhatLibxml2Takes(const std::string& path, const char* rootName, int faultOdds) {
    SCOPED_TRACE(path);
    const xml::SchemaFile schema(path, ReadTextFile(path));
    // ASSERT_NE returns from this helper only, so after a failure here the next call in the test
    // still runs.
    ASSERT_NE(schema.Plain(), nullptr);
    const xml::PlainSchema::Element* root = schema.Plain()->TopElement(rootName);
    ASSERT_NE(root, nullptr);
    // A fixed seed gives the same documents on every run with the same standard library.
    NearlyValidDocuments documents(20261211, faultOdds);
    constexpr int kDocuments = 3000;
    int plainTook = 0;
    int libxml2Took = 0;
    for (int document = 0; document < kDocuments; ++document) {
        const Element element = documents.Next(*root);
        // Documents whose root has no children are skipped, but they still count toward kDocuments
        // in the bounds below.
        if (element.children.empty()) continue;
        xml::PlainValidator plain(*schema.Plain());
        xml::StreamValidator stream(schema);
        // The tee passes each event to both validators, so one writing pass feeds both.
        xml::TextEventsTee both(plain, stream);
        xml::DocumentText text(&both);
        WriteWith(text, element, true);
        if (plain.Valid()) {
            // Stops the helper at the first document the plain validator accepts and libxml2
            // rejects, printing that document's text.
            ASSERT_TRUE(stream.Valid()) << text.Take();
        }
        plainTook += plain.Valid() ? 1 : 0;
        libxml2Took += stream.Valid() ? 1 : 0;
    }
    // Of the 3000 documents, libxml2 must accept more than 300 and fewer than 2700, so the
    // generator makes both kinds. The plain validator must accept at least eight tenths of
    // libxml2's count, so few valid documents are left to libxml2.
    EXPECT_GT(libxml2Took, kDocuments / 10);
    EXPECT_LT(libxml2Took, kDocuments * 9 / 10);
    EXPECT_GE(plainTook, libxml2Took * 8 / 10) << libxml2Took;
}

TEST(PlainValidatorTest, TakesOnlyWhatLibxml2Takes) {
    // Contract documents get one fault in 400 places instead of one in 80.
    ExpectTakesOnlyWhatLibxml2Takes(FixturePath("Plain.xsd"), "Rows", 80);
    ExpectTakesOnlyWhatLibxml2Takes(SchemaPath("ArContract.xsd"), "Contract", 400);
}

// Contract documents, each valid or invalid in one way, get libxml2's
// verdict from the plain validator; it leaves to libxml2 only the values
// with blanks around them, which it does not decide.
TEST(PlainValidatorTest, DecidesContractDocumentsAsLibxml2) {
    const xml::SchemaFile schema(SchemaPath("ArContract.xsd"), ReadTextFile(SchemaPath("ArContract.xsd")));
    ASSERT_NE(schema.Plain(), nullptr);
    const auto reference = [](const char* name) {
        return Parent(name, {Leaf("Number", "01"), Nil("Name"), Leaf("UUID", "u")});
    };
    // An entry starts with Item, Quantity and TaxRate, and any more elements are appended after
    // them; record below does the same with its three required keys.
    const auto entry = [&](std::vector<Element> more) {
        std::vector<Element> children = {reference("Item"), Leaf("Quantity", "2"), Leaf("TaxRate", "1700")};
        children.insert(children.end(), more.begin(), more.end());
        return Parent("Entry", std::move(children));
    };
    const auto scheme = [](Element date) { return Parent("Scheme", {std::move(date), Leaf("AmountFor", "10.5")}); };
    const auto record = [](std::vector<Element> more) {
        std::vector<Element> children = {Leaf("FRP", "1"), Leaf("ContractNo", "HT-1"), Leaf("ContractName", "n")};
        children.insert(children.end(), more.begin(), more.end());
        return Parent("Record", std::move(children));
    };
    const auto dated = [&](const char* date) { return record({Leaf("Date", date)}); };
    const auto planned = [&](const char* date) { return record({Parent("Plan", {scheme(Leaf("Date", date))})}); };
    const Element head[] = {Leaf("FRP", "1"), Leaf("ContractNo", "HT-1"), Leaf("ContractName", "n")};
    // kLeftToLibxml2 marks a document that libxml2 accepts but the plain validator does not take,
    // leaving it to the full check.
    enum Verdict { kValid, kInvalid, kLeftToLibxml2 };
    // 'short out of range' sets FRP to 40000, above 32767; 'wrong number' gives 1e5 where an
    // exponent is not allowed; 'text in the plan' builds an Element directly to give a parent
    // text.
    const struct {
        const char* what;
        std::vector<Element> records;
        Verdict verdict;
    } cases[] = {
        {"no records", {}, kValid},
        {"required keys only", {record({})}, kValid},
        {"every key", {Parent("Record", {head[0], head[1], Leaf("ContractType", "t"), Leaf("UUID", "u"), head[2],
                               Leaf("Date", "2024-03-05"),
                               reference("Customer"), reference("Currency"), Nil("ExchangeRate"),
                               Leaf("TotalAmountFor", "100.00"), reference("Department"), reference("Employee"),
                               Leaf("Explanation", "e"), Leaf("Content", "c"), Nil("Checker"), Leaf("Status", "Approved"),
                               Parent("Body", {entry({Leaf("AmountFor", "1")}), entry({Leaf("Explanation", "x")})}),
                               Parent("Plan", {scheme(Leaf("Date", "2024-03-05T10:20:30")), scheme(Nil("Date"))})}),
          record({Parent("Body", {}), Parent("Plan", {})})},
         kValid},
        {"date with a time and fraction", {dated("2024-03-05T10:20:30.125"), planned("2024-02-29")}, kValid},
        {"date with a zone", {dated("2024-03-05+08:00")}, kInvalid},
        {"date and time with a zone", {planned("2024-03-05T10:20:30Z")}, kInvalid},
        {"no such day", {dated("2023-02-29")}, kInvalid},
        {"no such hour", {planned("2024-03-05T24:00:01")}, kInvalid},
        {"fraction without digits", {dated("2024-03-05T10:20:30.")}, kInvalid},
        {"five-digit year", {dated("12024-03-05")}, kInvalid},
        {"date without dashes", {dated("20240305")}, kInvalid},
        {"empty date", {dated("")}, kInvalid},
        {"date with blanks around", {dated(" 2024-03-05\n")}, kLeftToLibxml2},
        {"date with a blank inside", {dated("2024-03-05 10:20:30")}, kInvalid},
        {"nil date where not nillable", {record({Nil("Date")})}, kInvalid},
        {"wrong number", {record({Leaf("TotalAmountFor", "1e5")})}, kInvalid},
        {"short out of range", {Parent("Record", {Leaf("FRP", "40000"), head[1], head[2]})}, kInvalid},
        {"missing contract name", {Parent("Record", {head[0], head[1]})}, kInvalid},
        {"missing tax rate", {record({Parent("Body", {Parent("Entry", {Leaf("Quantity", "2")})})})}, kInvalid},
        {"missing plan amount", {record({Parent("Plan", {Parent("Scheme", {Leaf("Date", "2024-03-05")})})})}, kInvalid},
        {"missing reference name", {record({Parent("Customer", {Leaf("Number", "01")})})}, kInvalid},
        {"name before number", {Parent("Record", {head[0], head[2], head[1]})}, kInvalid},
        {"plan before body", {record({Parent("Plan", {}), Parent("Body", {})})}, kInvalid},
        {"item after quantity", {record({Parent("Body", {Parent("Entry", {Leaf("Quantity", "2"), reference("Item"),
                                                                           Leaf("TaxRate", "1")})})})},
         kInvalid},
        {"body twice", {record({Parent("Body", {}), Parent("Body", {})})}, kInvalid},
        {"entry in an entry", {record({Parent("Body", {entry({entry({})})})})}, kInvalid},
        {"scheme in the body", {record({Parent("Body", {scheme(Leaf("Date", "2024-03-05"))})})}, kInvalid},
        {"plan in the body", {record({Parent("Body", {Parent("Plan", {})})})}, kInvalid},
        {"record in a record", {record({record({})})}, kInvalid},
        {"text in the plan", {record({Element{"Plan", "x", false, {}}})}, kInvalid},
    };
    for (const auto& c : cases) {
        const Element root = Parent("Contract", c.records);
        xml::PlainValidator plain(*schema.Plain());
        xml::StreamValidator stream(schema);
        xml::TextEventsTee both(plain, stream);
        xml::DocumentText text(&both);
        WriteWith(text, root, true);
        const std::string written = text.Take();
        // kValid and kLeftToLibxml2 both count as valid for libxml2, whether it is fed by events
        // or parses the text; only kValid must be taken by the plain validator.
        const bool valid = c.verdict != kInvalid;
        EXPECT_EQ(stream.Valid(), valid) << c.what;
        EXPECT_EQ(!xml::ParseDocument(written, schema, "Contract", nullptr).has_value(), valid) << c.what;
        EXPECT_EQ(plain.Valid(), c.verdict == kValid) << c.what;
    }
}

}  // namespace
}  // namespace ovardx::xmltest
