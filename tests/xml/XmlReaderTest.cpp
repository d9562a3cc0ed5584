/*
 * Tests the libxml2-based XML reader: which documents it refuses and with what located message,
 * which costly markup it rejects before parsing, how it joins text that arrives in pieces, and how
 * item-by-item reading hands on records only after the whole document has been validated. Most
 * cases go through ReadDocument with the Delete schema and check both the error text and that the
 * returned list is present but empty. Later tests call CreateXmlReader directly and compare small
 * documents with ones padded past LibxmlReader::kReadOnceBytes. The last group uses an EventLog
 * handler to compare the events of ParseDocument, which has a schema, with those of
 * ParseAcceptedDocument, which has none.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "XmlTestSupport.h"
#include "ovardx/Error.h"
#include "xml/DocumentParser.h"
#include "xml/LibxmlReader.h"
#include "xml/SchemaCache.h"

namespace ovardx::xmltest {
namespace {

using testing::HasSubstr;

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

Read ReadDelete(const std::string& xml) { return ReadDocument(xml, SchemaPath("Delete.xsd"), "Delete"); }

// Each ASCII byte is followed by a zero byte, which is UTF-16 little-endian; with bom the FF FE
// byte order mark comes first, so "<D" becomes FF FE 3C 00 44 00.
std::string Utf16Le(const std::string& ascii, bool bom) {
    std::string text = bom ? std::string("\xFF\xFE") : std::string();
    for (char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

// Every refusal says what and where, and hands back a list without records.
TEST(XmlReaderTest, RefusesHostileAndBrokenDocuments) {
    // Any DOCTYPE is refused on its line, whether it declares nested entities, an external entity
    // or an external DTD, so no entity is ever expanded; an entity used without a DOCTYPE is
    // reported instead as undefined, with its record.
    const struct {
        // Labels the case in failure output.
        const char* what;
        // Cut documents are reported at the line where the input ends, with a record number only
        // while a Record is still open; "cut in an end tag" stops after the last Record has
        // closed, so it names no record.
        std::string xml;
        // Matched as a substring; "record N" counts the root's Record elements from 1.
        const char* expected;
    } cases[] = {
        {"DOCTYPE with entities",
         std::string(kDecl) +
             "<!DOCTYPE Delete [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
             "<Delete><Record><UUID>&b;</UUID></Record></Delete>",
         "line 2: DOCTYPE declarations are not accepted"},
        {"external entity",
         std::string(kDecl) + "<!DOCTYPE Delete [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                              "<Delete><Record><UUID>&x;</UUID></Record></Delete>",
         "line 2: DOCTYPE declarations are not accepted"},
        {"external DTD",
         std::string(kDecl) + "<!DOCTYPE Delete SYSTEM \"http://example.com/delete.dtd\">\n<Delete/>",
         "line 2: DOCTYPE declarations are not accepted"},
        {"undeclared entity", std::string(kDecl) + "<Delete>\n<Record><UUID>&x;</UUID></Record></Delete>",
         "line 3, record 1: Entity 'x' not defined"},
        {"XInclude",
         std::string(kDecl) + "<Delete xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n<Record>\n"
                              "<xi:include href=\"file:///etc/passwd\" parse=\"text\"/></Record></Delete>",
         "line 4, record 1: Element '{http://www.w3.org/2001/XInclude}include': This element is not expected."},
        {"network schema location",
         std::string(kDecl) + "<Delete xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                              "  xsi:noNamespaceSchemaLocation=\"http://example.com/Delete.xsd\"/>",
         "line 3: element 'Delete': the attribute 'xsi:noNamespaceSchemaLocation' is not accepted"},
        {"schema location hint on a record",
         std::string(kDecl) + "<Delete xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                              "<Record xsi:schemaLocation=\"urn:x http://example.com/x.xsd\"/></Delete>",
         "line 3: element 'Record': the attribute 'xsi:schemaLocation' is not accepted"},
        {"xsi:type", std::string(kDecl) + "<Delete xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                                          "<Record><UUID xsi:type=\"xs:int\">1</UUID></Record></Delete>",
         "line 3, record 1: element 'UUID': the attribute 'xsi:type' is not accepted"},
        {"malformed", std::string(kDecl) + "<Delete>\n<Record><UUID>u</Remark></Record></Delete>",
         "line 3, record 1: Opening and ending tag mismatch: UUID line 3 and Remark"},
        // A document cut short, wherever the cut falls.
        {"cut between elements", std::string(kDecl) + "<Delete>\n<Record>",
         "line 3, record 1: the document ends too early, before the end tag of its root element 'Delete'"},
        {"cut in a start tag", std::string(kDecl) + "<Delete>\n<Record><UUI",
         "line 3, record 1: the document ends too early, before the end tag of its root element 'Delete'"},
        {"cut in an end tag", std::string(kDecl) + "<Delete>\n<Record><UUID>u</UUID></Record></Dele",
         "line 3: the document ends too early, before the end tag of its root element 'Delete'"},
        {"cut in a character", std::string(kDecl) + "<Delete>\n<Record><Remark>\xE6\x94",
         "line 3, record 1: the document ends too early, before the end tag of its root element 'Delete'"},
        {"text after the root", std::string(kDecl) + "<Delete/>\n<Delete/>",
         "line 3: Extra content at the end of the document"},
        {"wrong root", std::string(kDecl) + "<Contract/>",
         "line 2: the root element is 'Contract'; expected 'Delete' in no namespace"},
        {"namespaced root", std::string(kDecl) + "<x:Delete xmlns:x=\"urn:x\"/>",
         "line 2: the root element is 'Delete' in the namespace 'urn:x'; expected 'Delete' in no namespace"},
        {"schema violation", std::string(kDecl) + "<Delete>\n<Record><UUID>u</UUID></Record>\n"
                                                  "<Record><Remark>r</Remark><Remark>again</Remark></Record></Delete>",
         "line 4, record 2: Element 'Remark': This element is not expected. Expected is ( UUID )."},
        {"nil where not nillable",
         std::string(kDecl) + "<Delete xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                              "<Record><Remark xsi:nil=\"true\"/></Record></Delete>",
         "line 3, record 1: Element 'Remark': The element is not 'nillable'."},
        {"Latin-1 bytes declared as UTF-8", std::string(kDecl) + "<Delete>\n<Record><Remark>caf\xE9</Remark></Record></Delete>",
         "line 3, record 1: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9"},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Delete/>",
         "line 1: the document declares the encoding 'ISO-8859-1'; only UTF-8 is accepted"},
        // Encodings whose converters met bytes they cannot convert used to
        // crash the parser; none of them reaches a converter now.
        {"UTF-7 with a byte it cannot convert", "<?xml version='1.0' encoding = 'UTF-7'?>\n<Delete>\xFF\x80</Delete>",
         "line 1: the document declares the encoding 'UTF-7'; only UTF-8 is accepted"},
        {"ISO-2022-JP", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><Delete>\x1B$B\xFF</Delete>",
         "line 1: the document declares the encoding 'ISO-2022-JP'; only UTF-8 is accepted"},
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Delete>\x81</Delete>",
         "line 1: the document declares the encoding 'Shift_JIS'; only UTF-8 is accepted"},
        {"GB18030", "<?xml version=\"1.0\" encoding=\"GB18030\"?><Delete>\x84\x31\xA4</Delete>",
         "line 1: the document declares the encoding 'GB18030'; only UTF-8 is accepted"},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40", "line 1: the document does not begin with '<'"},
        {"UTF-16 with BOM", Utf16Le("<Delete/>", true), "line 1: the document is UTF-16 encoded; only UTF-8 is accepted"},
        {"UTF-16 without BOM", Utf16Le("<Delete/>", false), "line 1: the document contains NUL bytes"},
        {"empty", "", "line 1: the document is empty"},
        {"no element", std::string(kDecl) + "<!-- nothing -->", "Start tag expected"},
    };
    for (const auto& c : cases) {
        Read read = ReadDelete(c.xml);
        // Every refusal carries the same prefix ahead of its located message.
        EXPECT_THAT(read.error, HasSubstr("The XML document is refused: ")) << c.what;
        EXPECT_THAT(read.error, HasSubstr(c.expected)) << c.what;
        // ASSERT_TRUE ends the case before a null list could be dereferenced on the next line.
        ASSERT_TRUE(read.list) << c.what;
        EXPECT_EQ(read.list->Count(), 0) << c.what;
    }
}

// Builds count attributes named prefix followed by 0 to count-1, each with the value "v";
// Attributes("a", 2) gives ` a0="v" a1="v"`.
std::string Attributes(const char* prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " " + std::string(prefix) + std::to_string(i) + "=\"v\"";
    return text;
}

// Markup whose cost in libxml2 grows with the square of its size (or that
// it reports error by error) is refused before libxml2 reads it; the caps
// leave other documents to the parser and the schema as before.
TEST(XmlReaderTest, RefusesCostlyMarkupBeforeParsing) {
    // 100 KiB of '>' inside a quoted value is well-formed, but it pushes the start tag past the
    // 65536-byte cap.
    const std::string lowerThan(100 * 1024, '>');
    // Namespace declarations count toward the cap of 64, so 65 declarations, or 40 declarations
    // plus 25 attributes, are refused; exactly 64 pass the cap and reach the schema, which then
    // rejects a0.
    const struct {
        const char* what;
        // The unclosed 100 KB tag is refused by the length cap rather than reported as a document
        // cut short.
        std::string xml;
        // A comment made of 100 KiB of dashes contains "--" and is refused on its line before
        // libxml2 reads it.
        const char* expected;
    } cases[] = {
        {"200,000 attributes", std::string(kDecl) + "<Delete" + Attributes("a", 200000) + "/>",
         "line 2: element 'Delete' carries more than 64 attributes (namespace declarations included); "
         "the document is refused"},
        {"65 namespace declarations", std::string(kDecl) + "<Delete>\n<Record" + Attributes("xmlns:p", 65) + "/></Delete>",
         "line 3: element 'Record' carries more than 64 attributes"},
        {"attributes and declarations together",
         std::string(kDecl) + "<Delete" + Attributes("xmlns:p", 40) + Attributes("a", 25) + "/>",
         "line 2: element 'Delete' carries more than 64 attributes"},
        {"64 attributes reach the schema", std::string(kDecl) + "<Delete>\n<Record" + Attributes("a", 64) + "/></Delete>",
         "line 3, record 1: Element 'Record', attribute 'a0': The attribute 'a0' is not allowed."},
        {"a start tag of 100 KB", std::string(kDecl) + "<Delete a=\"" + lowerThan + "\"/>",
         "line 2: element 'Delete' has a start tag longer than 65536 bytes; the document is refused"},
        {"an unclosed start tag of 100 KB", std::string(kDecl) + "<Delete a=\"" + lowerThan,
         "line 2: element 'Delete' has a start tag longer than 65536 bytes"},
        {"a comment of dashes", std::string(kDecl) + "<Delete>\n<!--" + std::string(100 * 1024, '-') + "--></Delete>",
         "line 3: a comment holds '--', which XML does not allow in one; the document is refused"},
    };
    // These refusals are checked in the same way as in the table above: prefix, located message,
    // and no records.
    for (const auto& c : cases) {
        Read read = ReadDelete(c.xml);
        EXPECT_THAT(read.error, HasSubstr("The XML document is refused: ")) << c.what;
        EXPECT_THAT(read.error, HasSubstr(c.expected)) << c.what;
        EXPECT_EQ(read.list->Count(), 0) << c.what;
    }
}

// Equals signs in values, comments, CDATA and text are no attributes.
TEST(XmlReaderTest, CountsOnlyAttributesOfStartTags) {
    // The same 200 '=' characters appear in a namespace URI, a comment, a processing instruction,
    // CDATA and text; if any of them counted as attributes, the cap of 64 would refuse the
    // document.
    const std::string equals(200, '=');
    const std::string xml = std::string(kDecl) + "<Delete xmlns:p='urn:" + equals + "'>" + "<!-- " + equals +
                            " --><?note " + equals + "?>\n" + "<Record><Remark><![CDATA[" + equals +
                            "]]></Remark><UUID>" + equals + "</UUID></Record></Delete>";
    Read read = ReadDelete(xml);
    ASSERT_EQ(read.error, "");
    // Describe gives readable output on failure; the comment and the processing instruction add
    // nothing, and the CDATA becomes the text of Remark.
    EXPECT_EQ(Describe(read.list), Describe(ListOf({Rec({{"Remark", equals}, {"UUID", equals}})})));
}

// libxml2 hands long text over in pieces: at every reference, every few
// hundred bytes of non-ASCII text or CDATA. Their value comes whole.
TEST(XmlReaderTest, ReadsTextThatArrivesInManyPieces) {
    // Each of the 20000 rounds adds either "&amp;" or a character reference followed by "x", and
    // expectedReferences holds what each one reads as, with the reference written as the same
    // bytes that wide repeats.
    std::string references, expectedReferences, wide, cdata;
    for (int i = 0; i < 20000; ++i) {
        references += i % 2 == 0 ? "&amp;" : "&#x4E2D;x";
        expectedReferences += i % 2 == 0 ? "&" : "\xE4\xB8\xADx";
        wide += "\xE4\xB8\xAD";
        // Inside CDATA the '<' is literal text, so cdata alternates those bytes with '<'.
        cdata += "\xE4\xB8\xAD<";
    }
    // The second Remark puts references after a CDATA section, so pieces of both kinds must join
    // into one value; its empty UUID reads as "".
    const std::string xml = std::string(kDecl) + "<Delete>\n<Record><Remark>" + wide + "</Remark><UUID>" + references +
                            "</UUID></Record>\n<Record><Remark><![CDATA[" + cdata + "]]>" + references +
                            "</Remark><UUID/></Record></Delete>";
    Read read = ReadDelete(xml);
    ASSERT_EQ(read.error, "");
    // Exact equality with the full expected values means a value built from only some of its
    // pieces would fail.
    EXPECT_TRUE(*read.list == *ListOf({Rec({{"Remark", wide}, {"UUID", expectedReferences}}),
                                       Rec({{"Remark", cdata + expectedReferences}, {"UUID", ""}})}));
}

TEST(XmlReaderTest, RefusalReplacesTheCallersRecords) {
    // The list starts out holding sample records, and the refusal must leave it empty.
    std::shared_ptr<ValueVector> list = DeleteSample();
    std::string xml = "<Delete><Bad/></Delete>";
    std::string schema = SchemaPath("Delete.xsd");
    std::string root = "Delete";
    std::string error;
    // This calls the component directly, without the bridge, to show that the reader itself
    // replaces the list.
    CreateXmlReader()->InputXMLString(list, xml, schema, root, error);
    EXPECT_NE(error, "");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0);
}

TEST(XmlReaderTest, MissingSchemaIsRefused) {
    // A schema path that names no file is refused with the path quoted, and the list still comes
    // back empty.
    Read read = ReadDocument("<Delete/>", SchemaPath("Nothing.xsd"), "Delete");
    EXPECT_THAT(read.error, HasSubstr("The schema file '" + SchemaPath("Nothing.xsd") + "' cannot be read"));
    EXPECT_EQ(read.list->Count(), 0);
}

// Documents from hosts need not look like the writer's: other spacing,
// CDATA, character references, comments, no XML declaration, a UTF-8 BOM.
TEST(XmlReaderTest, ReadsHostWrittenDocuments) {
    // Opens with a UTF-8 BOM and no declaration, and holds a comment, CDATA that looks like
    // markup, padding spaces, character references, an empty UUID and an empty Record.
    std::string xml =
        "\xEF\xBB\xBF<Delete><!-- from the host -->\n"
        "  <Record><Remark><![CDATA[<b>&raw</b>]]></Remark><UUID>  {A}&#x20AC;&amp;  </UUID></Record>"
        "<Record><UUID/></Record><Record/>\n"
        "</Delete>";
    Read read = ReadDelete(xml);
    ASSERT_EQ(read.error, "");
    // Spaces around the UUID are kept, the euro reference arrives as the bytes spelled out here,
    // an empty UUID element reads as "", and an empty Record gives a record with no keys.
    auto expected = ListOf({Rec({{"Remark", "<b>&raw</b>"}, {"UUID", "  {A}\xE2\x82\xAC&  "}}),
                            Rec({{"UUID", ""}}), Rec({})});
    EXPECT_EQ(Describe(read.list), Describe(expected));
    EXPECT_TRUE(*read.list == *expected);
}

TEST(XmlReaderTest, ContractImportKeysComeBackAsTheImportReadsThem) {
    std::string xml = std::string(kDecl) +
                      "<Contract>\n"
                      "  <Record>\n"
                      "    <FRP>1</FRP><ContractNo>HT-1</ContractNo><ContractName>n</ContractName>\n"
                      "    <Date>2024-03-05T08:00:00</Date>\n"
                      "    <Customer><Number>C1</Number><Name>Acme</Name></Customer>\n"
                      "    <Body>\n"
                      "      <Entry><Quantity>2</Quantity><TaxPriceFor>117</TaxPriceFor><TaxRate>1700</TaxRate></Entry>\n"
                      "    </Body>\n"
                      "    <Plan/>\n"
                      "  </Record>\n"
                      "</Contract>\n";
    Read read = ReadDocument(xml, SchemaPath("ArContract.xsd"), "Contract");
    ASSERT_EQ(read.error, "");
    auto contract = (*read.list)[0].AsRecord();
    // FRP reads back as the 16-bit integer 1.
    EXPECT_EQ(contract->GetValue("FRP").ToInt16(), 1);
    // A date with a time reads as a date whose DateText is the day alone.
    EXPECT_EQ(contract->GetValue("Date").ToDate().DateText(), "2024-03-05");
    // A Customer given by Number and Name gets no UUID key added.
    EXPECT_FALSE(contract->GetValue("Customer").AsRecord()->HasKey("UUID"));
    auto entry = contract->GetValue("Body").AsList()->operator[](0).AsRecord();
    // TaxRate is stored as 1700, and dividing by 100 gives 17.
    EXPECT_EQ(entry->GetValue("TaxRate").ToDouble() / 100, 17);
    // The empty Plan element reads as an empty list.
    EXPECT_EQ(contract->GetValue("Plan").AsList()->Count(), 0);
}

// Items are handed on one at a time, but only from a document that was
// found good as a whole.
TEST(XmlReaderTest, ItemsComeOneAtATimeFromADocumentCheckedWhole) {
    std::string schema = SchemaPath("Delete.xsd");
    std::string root = "Delete";
    // Runs InputXMLItems and collects "UUID/total" for each item handed on, so each entry shows
    // the item's value and the count it arrived with.
    auto items = [&](const std::string& xml, std::string& error) {
        std::vector<std::string> seen;
        CreateXmlReader()->InputXMLItems(xml, schema, root, error, [&](const Variant& item, std::int32_t total) {
            seen.push_back(item.AsRecord()->GetValue("UUID").ToText() + "/" + std::to_string(total));
        });
        return seen;
    };
    std::string error;
    // Each of the three records arrives with the total 3, in document order.
    EXPECT_EQ(items(std::string(kDecl) + "<Delete><Record><UUID>a</UUID></Record><Record><UUID>b</UUID></Record>"
                                         "<Record><UUID>c</UUID></Record></Delete>",
                    error),
              (std::vector<std::string>{"a/3", "b/3", "c/3"}));
    EXPECT_EQ(error, "");

    // The third record breaks the schema: not even the first is handed on.
    EXPECT_TRUE(items(std::string(kDecl) + "<Delete><Record><UUID>a</UUID></Record><Record><UUID>b</UUID></Record>"
                                           "\n<Record><Bad/></Record></Delete>",
                      error)
                    .empty());
    EXPECT_THAT(error, HasSubstr("line 3, record 3: Element 'Bad'"));

    // What the handler raises ends the reading and arrives unchanged.
    int handled = 0;
    try {
        CreateXmlReader()->InputXMLItems(
            std::string(kDecl) + "<Delete><Record/><Record/><Record/></Delete>", schema, root, error,
            [&](const Variant&, std::int32_t) {
                // The Error thrown on the second item must leave InputXMLItems with the same
                // number, source and description, and no third item may follow.
                if (++handled == 2) throw Error(457, "handler", "second record");
            });
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.record(), (ErrorRecord{457, "handler", "second record"}));
    }
    // A count of 2 shows that reading stopped at the throw.
    EXPECT_EQ(handled, 2);
}

// A small document is read once and a large one in two passes; both hand
// on the same items, and neither hands on any from a refused document.
TEST(XmlReaderTest, SmallAndLargeDocumentsHandOnTheSameItems) {
    std::string schema = SchemaPath("Delete.xsd");
    std::string root = "Delete";
    // Blanks between the records take a document past the one-pass size.
    const std::string large(xml::LibxmlReader::kReadOnceBytes, ' ');
    // Both sizes run the same three checks, and SCOPED_TRACE tags any failure with the padding
    // size of 0 or kReadOnceBytes.
    for (const std::string& padding : {std::string(), large}) {
        SCOPED_TRACE(padding.size());
        auto items = [&](const std::string& last, std::string& error) {
            const std::string xml = std::string(kDecl) + "<Delete><Record><UUID>a</UUID></Record>" + padding +
                                    "<Record><UUID>b</UUID></Record>\n" + last + "</Delete>";
            std::vector<std::string> seen;
            CreateXmlReader()->InputXMLItems(xml, schema, root, error, [&](const Variant& item, std::int32_t total) {
                seen.push_back(item.AsRecord()->GetValue("UUID").ToText() + "/" + std::to_string(total));
            });
            return seen;
        };
        std::string error;
        EXPECT_EQ(items("<Record><UUID>c</UUID></Record>", error),
                  (std::vector<std::string>{"a/3", "b/3", "c/3"}));
        EXPECT_EQ(error, "");
        // In the two-pass reading the bad third record must still stop every item, including those
        // before it.
        EXPECT_TRUE(items("<Record><Bad/></Record>", error).empty());
        EXPECT_THAT(error, HasSubstr("line 3, record 3: Element 'Bad'"));

        int handled = 0;
        try {
            CreateXmlReader()->InputXMLItems(
                std::string(kDecl) + "<Delete><Record/>" + padding + "<Record/><Record/></Delete>", schema, root,
                error, [&](const Variant&, std::int32_t) {
                    // As in the one-pass test, the handler's Error must come out unchanged after
                    // exactly two calls.
                    if (++handled == 2) throw Error(457, "handler", "second record");
                });
            ADD_FAILURE() << "no error raised";
        } catch (const Error& e) {
            EXPECT_EQ(e.record(), (ErrorRecord{457, "handler", "second record"}));
        }
        EXPECT_EQ(handled, 2);
    }
}

// Writes down every element event, to compare two readings of a document.
class EventLog final : public xml::DocumentHandler {
public:
    // Writes "<name>" or "<name nil>"; Characters puts each piece in brackets, and each end is
    // written as "</>".
    void StartElement(std::string_view name, bool nil) override {
        text_ += "<" + std::string(name) + (nil ? " nil>" : ">");
    }
    void Characters(std::string_view text) override { text_ += "[" + std::string(text) + "]"; }
    void EndElement() override { text_ += "</>"; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Reading an accepted document again without the validator passes on the
// same elements, texts and nils as reading it with the validator.
TEST(XmlReaderTest, ASecondReadingWithoutTheValidatorSeesTheSameElements) {
    // Four fixture documents, plus one that mixes an entity, a character reference, CDATA and
    // literal non-ASCII text with a 5000-character value that may arrive in several pieces.
    const struct {
        const char* schema;
        const char* root;
        std::string xml;
    } cases[] = {
        {"ArApPlan.xsd", "ArApPlan", ReadTextFile(FixturePath("ArApPlan.xml"))},
        {"ArContract.xsd", "Contract", ReadTextFile(FixturePath("ArContract.xml"))},
        {"ReceiveBill.xsd", "ReceiveBill", ReadTextFile(FixturePath("ReceiveBill.xml"))},
        {"Delete.xsd", "Delete", ReadTextFile(FixturePath("Delete.xml"))},
        {"Delete.xsd", "Delete",
         std::string(kDecl) + "<Delete>\n  <Record><UUID>a&amp;b&#x4E2D;<![CDATA[<c>]]>\u6587d</UUID></Record>\n"
                              "  <Record><UUID>" + std::string(5000, 'x') + "</UUID></Record>\n</Delete>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 200));
        // The schema is compiled once per case; only ParseDocument takes it.
        const auto schema = xml::CompiledSchema(SchemaPath(c.schema));
        EventLog validated, again;
        // A null result means accepted; otherwise message holds the refusal.
        const auto refused = xml::ParseDocument(c.xml, *schema, c.root, &validated);
        ASSERT_FALSE(refused) << refused->message;
        const auto refusedAgain = xml::ParseAcceptedDocument(c.xml, c.root, &again);
        ASSERT_FALSE(refusedAgain) << refusedAgain->message;
        // At least one end tag must appear, so that two empty logs cannot count as a match.
        EXPECT_NE(validated.Text().find("</>"), std::string::npos);
        // Because every text piece is in brackets, equality also requires both readings to split
        // the text in the same way.
        EXPECT_EQ(again.Text(), validated.Text());
    }
}

TEST(XmlReaderTest, ContractDatesWithATimeZoneAreRefused) {
    std::string xml = "<Contract><Record><FRP>1</FRP><ContractNo>HT-1</ContractNo><ContractName>n</ContractName>\n"
                      "<Date>2024-03-05+08:00</Date></Record></Contract>";
    Read read = ReadDocument(xml, SchemaPath("ArContract.xsd"), "Contract");
    EXPECT_THAT(read.error, HasSubstr("line 2, record 1: Element 'Date': '2024-03-05+08:00' is not a valid value"));
}

}  // namespace
}  // namespace ovardx::xmltest
