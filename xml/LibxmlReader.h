#pragma once

#include <cstddef>

#include "ovardx/XmlComponents.h"

namespace ovardx::xml {

// Reads a document of the layout LibxmlWriter writes back into a list. The
// document is parsed hardened and validated in one streaming pass (see
// DocumentParser.h). Leaves come back as text (an empty element as the
// empty text), xsi:nil elements as null, and elements the schema types as
// records or lists as records and lists, also when empty.
class LibxmlReader final : public XmlReader {
public:
    // The largest document whose records InputXMLItems keeps all at once.
    static constexpr std::size_t kReadOnceBytes = 8u << 20;

    // Success: list is a new list of the document's records, errorText is
    // empty. Refusal: list is a new empty list and errorText says what and
    // where (line, record). xml, schemaPath and rootName are not changed.
    void InputXMLString(std::shared_ptr<ValueVector>& list, const std::string& xml, std::string& schemaPath,
                        std::string& rootName, std::string& errorText) override;

    // A document of at most kReadOnceBytes is read once: its records are
    // built while it is checked and handed on once the whole of it has been
    // found good; they then take a few times the document's size, a bounded
    // few megabytes. A larger one is read in two passes: the first
    // validates the whole document and counts its records, keeping none;
    // the second, without the validator, builds one record at a time and
    // hands it on, so memory
    // stays at the document plus one record.
    void InputXMLItems(const std::string& xml, std::string& schemaPath, std::string& rootName,
                       std::string& errorText, const ItemHandler& each) override;
};

}  // namespace ovardx::xml
