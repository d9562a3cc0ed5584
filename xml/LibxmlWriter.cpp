#include "xml/LibxmlWriter.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml/parserInternals.h>

#include "ovardx/Error.h"
#include "xml/DocumentParser.h"
#include "xml/DocumentText.h"
#include "xml/LeafText.h"
#include "xml/LibxmlComponents.h"
#include "xml/PlainSchema.h"
#include "xml/SchemaCache.h"
#include "xml/StreamValidator.h"
#include "xml/XmlError.h"
#include "xml/XmlHandles.h"

namespace ovardx::xml {

namespace {

// Deeper nesting means a record that contains itself.
constexpr int kMaxDepth = 64;

// The most a document's buffer is reserved ahead, whatever its first record
// promises; beyond it the buffer grows as it goes.
constexpr std::size_t kMaxReserve = std::size_t{64} << 20;

class DocumentWriter {
public:
    // events, when given, hears what a parser of the text would report.
    explicit DocumentWriter(TextEvents* events) : text_(events) {}

    std::string Write(const ValueVector& list, const std::string& rootName, const ElementModel* rootModel) {
        CheckName(rootName);
        text_.StartRoot(rootName);
        WriteItems(list, rootModel, 1);
        text_.EndElement();
        return text_.Take();
    }

    // Whether the parser reads every element name as xmlValidateNCName
    // does: ASCII (beyond it, the two follow different editions of XML) and
    // no longer than the parser's limit.
    bool PlainNames() const { return plainNames_; }

private:
    // A key a record of some model had, with what was learnt of it. The
    // records of a page repeat the same keys in the same order, so a key is
    // first compared with the one that followed the previous key.
    struct KnownKey {
        std::string name;
        const ElementModel* model;  // the key's model under the record's
    };

    void WriteItems(const ValueVector& list, const ElementModel* model, int depth) {
        const bool described = model != nullptr && model->shape == ElementModel::Shape::List;
        const std::string& itemName = described ? model->itemName : defaultItemName_;
        const ElementModel* itemModel = described ? model->item : nullptr;
        bool nameChecked = false;
        for (const Variant& item : list) {
            const std::size_t before = text_.Size();
            WriteValue(itemName, itemModel, item, depth, nameChecked);
            if (depth == 1 && !nameChecked) ReserveLike(text_.Size() - before, static_cast<std::size_t>(list.Count()));
            nameChecked = true;
        }
    }

    // Room for the whole document once its first record is written, as if
    // every record took as much: one buffer instead of one per doubling.
    void ReserveLike(std::size_t recordBytes, std::size_t records) {
        const std::size_t most = kMaxReserve / records;
        if (recordBytes >= most) return;
        text_.Reserve(text_.Size() + recordBytes * records + recordBytes * records / 8);
    }

    void WriteValue(const std::string& name, const ElementModel* model, const Variant& value, int depth,
                    bool nameChecked) {
        if (depth > kMaxDepth) Fail("The document cannot be written: records nest too deeply at '" + name + "'");
        if (!nameChecked) CheckName(name);
        switch (value.kind()) {
            case Variant::Kind::Null: text_.NilElement(name); return;
            case Variant::Kind::Record: text_.StartElement(name); WriteKeys(*value.AsRecord(), model, depth); break;
            case Variant::Kind::List:
                text_.StartElement(name);
                WriteItems(*value.AsList(), model, depth + 1);
                break;
            default: {
                const LeafType leaf = model == nullptr ? LeafType::Text : model->leaf;
                text_.LeafElement(name, [&](std::string& out) { AppendLeafText(value, leaf, out); });
                return;
            }
        }
        text_.EndElement();
    }

    void WriteKeys(const ValueDictionary& record, const ElementModel* model, int depth) {
        // A node of an unordered_map stays where it is: the reference holds
        // while nested records add models of their own.
        std::vector<KnownKey>& known = knownKeys_[model];
        std::size_t next = 0;  // where the next key is expected among the known ones
        for (const auto& [key, item] : record) {
            std::size_t at = next;
            if (at >= known.size() || known[at].name != key) at = Find(known, key);
            if (at != kUnknown) {
                WriteValue(key, known[at].model, item, depth + 1, true);
                next = at + 1;
                continue;
            }
            const ElementModel* child = model == nullptr ? nullptr : model->Child(key);
            WriteValue(key, child, item, depth + 1, false);
            // Learnt once the key's name passed its check.
            if (known.size() < kMaxKnownKeys) {
                known.push_back({key, child});
                next = known.size();
            }
        }
    }

    static constexpr std::size_t kUnknown = SIZE_MAX;
    // Keys learnt per model at most: records of a schema's model share a
    // few; those the schema does not describe could bring any number.
    static constexpr std::size_t kMaxKnownKeys = 256;

    static std::size_t Find(const std::vector<KnownKey>& known, const std::string& key) {
        for (std::size_t at = 0; at < known.size(); ++at)
            if (known[at].name == key) return at;
        return kUnknown;
    }

    // Once per distinct name: a page repeats the same few.
    void CheckName(const std::string& name) {
        if (!checkedNames_.insert(name).second) return;
        if (xmlValidateNCName(XmlChars(name.c_str()), 0) != 0)
            Fail("The document cannot be written: the name '" + name + "' is not a valid XML element name");
        plainNames_ = plainNames_ && name.size() <= XML_MAX_NAME_LENGTH &&
                      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    const std::string defaultItemName_ = "Record";  // of a list the schema does not describe
    DocumentText text_;
    bool plainNames_ = true;
    std::unordered_set<std::string_view> checkedNames_;  // the names outlive the writer
    std::unordered_map<const ElementModel*, std::vector<KnownKey>> knownKeys_;
};

struct ValidatedText {
    std::string text;
    bool valid;  // the validator took it
};

// The document, validated as it is written: by the plain validator when
// the schema is plain, else by libxml2's.
ValidatedText WriteValidated(const ValueVector& list, const SchemaFile& schema, const std::string& rootName) {
    const auto write = [&](auto& validator) {
        DocumentWriter writer(&validator);
        std::string text = writer.Write(list, rootName, schema.Model().TopElement(rootName));
        return ValidatedText{std::move(text), writer.PlainNames() && validator.Valid()};
    };
    if (const PlainSchema* plain = schema.Plain()) {
        PlainValidator validator(*plain);
        return write(validator);
    }
    StreamValidator validator(schema);
    return write(validator);
}

}  // namespace

void LibxmlWriter::OutputXMLString(std::shared_ptr<ValueVector>& list, std::string& xml, std::string& schemaPath,
                                   std::string& rootName, std::string& errorText) {
    xml.clear();
    errorText.clear();
    try {
        if (!list) Fail("The document cannot be written: there is no list");
        const auto schema = CompiledSchema(schemaPath);
        ValidatedText written = WriteValidated(*list, *schema, rootName);
        // A document the validator refused is parsed: the parse has the
        // last word, and says where the document breaks the schema.
        if (!written.valid) {
            if (auto problem = ParseDocument(written.text, *schema, rootName, nullptr)) {
                errorText = "The document does not match the schema '" + schemaPath + "': " + ProblemText(*problem);
                return;
            }
        }
        xml = std::move(written.text);
    } catch (const Error& e) {
        errorText = e.record().Description;
    } catch (const std::exception& e) {
        errorText = std::string("The document cannot be written: ") + e.what();
    }
}

}  // namespace ovardx::xml

namespace ovardx {

std::shared_ptr<XmlWriter> CreateXmlWriter() { return std::make_shared<xml::LibxmlWriter>(); }

}  // namespace ovardx
