/*
 * Decides whether an XSD schema document uses only a small set of constructs and, if so, turns it
 * into a PlainSchema that PlainValidator checks a document's element events against.
 * PlainSchemaReader walks the schema tree and raises NotPlain at the first construct outside that
 * set, which Read turns into a null result. The validator keeps a stack of open elements, each
 * with its place in its content sequence, and gathers a simple element's text until that element
 * ends. Once it has judged a document invalid, it ignores every later event. A value it cannot
 * surely judge also counts as invalid, and the writer answers that by parsing the document with
 * libxml2.
 */
#include "xml/PlainSchema.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_set>

#include "xml/SchemaNodes.h"
#include "xml/XmlHandles.h"

namespace ovardx::xml {

namespace {

// The built-in types whose check libxml2's validator makes as
// xmlSchemaValidatePredefinedType does.
constexpr struct {
    std::string_view name;
    PlainValueType type;
} kBuiltInTypes[] = {
    {"string", PlainValueType::String},     {"decimal", PlainValueType::Decimal},
    {"integer", PlainValueType::Integer},   {"int", PlainValueType::Int},
    {"short", PlainValueType::Short},       {"long", PlainValueType::Long},
    {"boolean", PlainValueType::Boolean},   {"double", PlainValueType::Other},
    {"dateTime", PlainValueType::DateTime}, {"date", PlainValueType::Date},
    {"hexBinary", PlainValueType::HexBinary},
};

// Raised inside the reader when the schema is not plain.
struct NotPlain {};

// The element children of a schema node, annotations left out; anything
// that is not an XSD element makes the schema not plain.
std::vector<xmlNode*> Children(xmlNode* node) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        // Comments and text (the blanks between declarations) carry no structure; every other node
        // must pass IsXsdElement.
        if (child->type == XML_COMMENT_NODE || child->type == XML_TEXT_NODE) continue;
        if (!IsXsdElement(child)) throw NotPlain{};
        if (!IsXsd(child, "annotation")) children.push_back(child);
    }
    return children;
}

// The node carries no attribute but those named (none in a namespace).
void OnlyAttributes(xmlNode* node, std::initializer_list<std::string_view> allowed) {
    for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        const std::string_view name = Chars(attribute->name);
        // A namespaced attribute is refused even when its local name is among the allowed ones.
        if (attribute->ns != nullptr || std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw NotPlain{};
    }
}

bool Boolean(const std::optional<std::string>& text) {
    // An absent attribute means false, XSD's default for nillable; only the four lexical forms of
    // xs:boolean are taken, so " true" or "yes" makes the schema not plain.
    if (!text || *text == "false" || *text == "0") return false;
    if (*text == "true" || *text == "1") return true;
    throw NotPlain{};
}

std::size_t Occurs(const std::optional<std::string>& text, bool maximum) {
    // Absent means 1, the XSD default of both minOccurs and maxOccurs; "unbounded" is taken only
    // as a maximum and stands as SIZE_MAX.
    if (!text) return 1;
    if (maximum && *text == "unbounded") return SIZE_MAX;
    std::size_t value = 0;
    // from_chars takes plain decimal digits: "3" gives 3, while "+3", " 3", "3 ", "-1" and a
    // number beyond size_t make the schema not plain.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size()) throw NotPlain{};
    return value;
}

// Only blanks, as the line breaks between elements are.
bool Blank(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return false;
    return true;
}

bool HasBlank(std::string_view text) { return text.find_first_of(" \t\r\n") != std::string_view::npos; }

// The names of a list of type names, as memberTypes holds them.
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // Splits at runs of blanks: " a  b " gives {"a", "b"}, and an empty or blank list gives none.
    while ((at = list.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
        // The last name has no blank after it; min turns npos into the list's end.
        const std::size_t end = std::min(list.find_first_of(" \t\r\n", at), list.size());
        names.push_back(list.substr(at, end - at));
        at = end;
    }
    return names;
}

}  // namespace

class PlainSchemaReader {
public:
    explicit PlainSchemaReader(xmlDoc* doc) : doc_(doc), schema_(std::make_unique<PlainSchema>()) {}

    std::unique_ptr<PlainSchema> Read() {
        xmlNode* root = xmlDocGetRootElement(doc_);
        // A document that is not an XSD schema yields null, as a schema that is not plain does.
        if (root == nullptr || !IsXsd(root, "schema")) return nullptr;
        try {
            // No targetNamespace attribute is allowed, so named types live in no namespace, which
            // TypeNamed relies on.
            OnlyAttributes(root, {"elementFormDefault", "version"});
            if (AttributeOf(root, "elementFormDefault").value_or("unqualified") != "unqualified") return nullptr;
            std::vector<xmlNode*> elements;
            // Named types are gathered before any element is read, so an element may refer to a
            // type declared after it.
            for (xmlNode* child : Children(root)) {
                if (IsXsd(child, "complexType") || IsXsd(child, "simpleType")) {
                    OnlyAttributes(child, {"name"});
                    namedNodes_.emplace(AttributeOf(child, "name").value_or(""), child);
                } else if (IsXsd(child, "element")) {
                    elements.push_back(child);
                } else {
                    return nullptr;
                }
            }
            for (xmlNode* element : elements) {
                // Top elements may not carry minOccurs or maxOccurs, so both stay 1.
                OnlyAttributes(element, {"name", "type", "nillable"});
                schema_->topElements_.push_back(ElementOf(element));
            }
        } catch (const NotPlain&) {
            return nullptr;
        }
        return std::move(schema_);
    }

private:
    PlainSchema::Element ElementOf(xmlNode* node) {
        PlainSchema::Element element;
        element.name = AttributeOf(node, "name").value_or("");
        element.nillable = Boolean(AttributeOf(node, "nillable"));
        element.minOccurs = Occurs(AttributeOf(node, "minOccurs"), false);
        element.maxOccurs = Occurs(AttributeOf(node, "maxOccurs"), true);
        // A maximum of zero admits no element, and a minimum above the maximum admits no count.
        if (element.name.empty() || element.maxOccurs == 0 || element.minOccurs > element.maxOccurs)
            throw NotPlain{};
        const std::vector<xmlNode*> children = Children(node);
        // A type attribute beside an anonymous type is refused; without one, the element must have
        // one anonymous complexType child with no attributes.
        if (const auto type = AttributeOf(node, "type")) {
            if (!children.empty()) throw NotPlain{};
            element.type = TypeNamed(node, *type);
        } else {
            // Without a type the element takes any content: not plain.
            if (children.size() != 1 || !IsXsd(children.front(), "complexType")) throw NotPlain{};
            OnlyAttributes(children.front(), {});
            element.type = ComplexType(children.front());
        }
        return element;
    }

    const PlainSchema::Type* TypeNamed(xmlNode* context, const std::string& qname) {
        // "xs:int" splits into the prefix "xs" and the local name "int"; a name without a colon
        // has an empty prefix.
        const std::size_t colon = qname.find(':');
        const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        // With no prefix, xmlSearchNs looks for the default namespace, if one is declared.
        const xmlNs* ns = xmlSearchNs(doc_, context, prefix.empty() ? nullptr : XmlChars(prefix.c_str()));
        if (ns != nullptr && xmlStrEqual(ns->href, XmlChars(kXsdNamespace))) return BuiltIn(local);
        // A namespace other than the XSD one, or a prefix that is not declared, names no type this
        // reader knows.
        if (ns != nullptr && !xmlStrEqual(ns->href, XmlChars(""))) throw NotPlain{};
        if (!prefix.empty() && ns == nullptr) throw NotPlain{};
        // What remains is one of the schema's own types, looked up by local name among the nodes
        // Read gathered.
        const auto named = namedNodes_.find(local);
        if (named == namedNodes_.end()) throw NotPlain{};
        return IsXsd(named->second, "simpleType") ? SimpleType(named->second) : ComplexType(named->second);
    }

    const PlainSchema::Type* SimpleTypeNamed(xmlNode* context, const std::string& qname) {
        const PlainSchema::Type* type = TypeNamed(context, qname);
        // Restriction bases and union members must be simple; a complex type here makes the schema
        // not plain.
        if (!type->Simple()) throw NotPlain{};
        return type;
    }

    // A named simple type: a restriction of a built-in type by one pattern
    // (no other facet), or a union of simple types named by memberTypes.
    const PlainSchema::Type* SimpleType(xmlNode* node) {
        if (const auto known = simpleTypes_.find(node); known != simpleTypes_.end()) {
            if (known->second == nullptr) throw NotPlain{};  // it contains itself
            return known->second;
        }
        // The null entry marks a type being read, so a reference back to it from its own base or
        // members is found as a cycle.
        simpleTypes_.emplace(node, nullptr);
        const std::vector<xmlNode*> children = Children(node);
        if (children.size() != 1) throw NotPlain{};
        xmlNode* derivation = children.front();
        PlainSchema::Type type;
        if (IsXsd(derivation, "restriction")) {
            OnlyAttributes(derivation, {"base"});
            type.kind = PlainSchema::Kind::Restriction;
            // The base must itself be a built-in type, so a restriction of a restriction is
            // refused.
            type.base = SimpleTypeNamed(derivation, AttributeOf(derivation, "base").value_or(""));
            if (type.base->kind != PlainSchema::Kind::BuiltIn) throw NotPlain{};
            const std::vector<xmlNode*> facets = Children(derivation);
            // More than one facet, or any facet but pattern (length, enumeration, bounds), makes
            // the schema not plain.
            if (facets.size() > 1) throw NotPlain{};
            if (!facets.empty()) {
                if (!IsXsd(facets.front(), "pattern")) throw NotPlain{};
                OnlyAttributes(facets.front(), {"value"});
                // The pattern as libxml2's validator compiles it, so it matches alike.
                type.pattern.reset(xmlRegexpCompile(XmlChars(AttributeOf(facets.front(), "value").value_or("").c_str())));
                if (!type.pattern) throw NotPlain{};
            }
        } else if (IsXsd(derivation, "union")) {
            OnlyAttributes(derivation, {"memberTypes"});
            if (!Children(derivation).empty()) throw NotPlain{};
            type.kind = PlainSchema::Kind::Union;
            // Members may be unions or restrictions themselves; an empty or blank memberTypes
            // leaves no member and is refused.
            for (const std::string& name : Names(AttributeOf(derivation, "memberTypes").value_or("")))
                type.members.push_back(SimpleTypeNamed(derivation, name));
            if (type.members.empty()) throw NotPlain{};
        } else {
            throw NotPlain{};
        }
        // Only a fully read type is stored; pointers to the elements of types_ are kept, so they
        // must stay where they are.
        const PlainSchema::Type* filled = &schema_->types_.emplace_back(std::move(type));
        simpleTypes_[node] = filled;
        return filled;
    }

    const PlainSchema::Type* BuiltIn(const std::string& local) {
        // A name must be in kBuiltInTypes and known to libxml2; each call adds a new Type, even
        // for a built-in already used.
        const auto builtIn = std::find_if(std::begin(kBuiltInTypes), std::end(kBuiltInTypes),
                                          [&](const auto& known) { return known.name == local; });
        if (builtIn == std::end(kBuiltInTypes)) throw NotPlain{};
        xmlSchemaType* simple = xmlSchemaGetPredefinedType(XmlChars(local.c_str()), XmlChars(kXsdNamespace));
        if (simple == nullptr) throw NotPlain{};
        PlainSchema::Type& type = schema_->types_.emplace_back();
        type.kind = PlainSchema::Kind::BuiltIn;
        type.simple = simple;
        type.valueType = builtIn->type;
        return &type;
    }

    // Filled once per node; a type that contains itself points to itself.
    const PlainSchema::Type* ComplexType(xmlNode* node) {
        // The type is registered before its content is read, so a reference from inside gets the
        // same, still filling Type, and recursion is allowed.
        if (const auto known = complexTypes_.find(node); known != complexTypes_.end()) return known->second;
        PlainSchema::Type& type = schema_->types_.emplace_back();
        complexTypes_.emplace(node, &type);
        const std::vector<xmlNode*> children = Children(node);
        if (children.size() > 1) throw NotPlain{};
        // No child means empty content: the element may hold neither elements nor text.
        if (children.empty()) return &type;
        xmlNode* sequence = children.front();
        if (!IsXsd(sequence, "sequence")) throw NotPlain{};
        // The sequence may carry no minOccurs or maxOccurs, so it stands exactly once.
        OnlyAttributes(sequence, {});
        std::unordered_set<std::string> names;
        for (xmlNode* child : Children(sequence)) {
            if (!IsXsd(child, "element")) throw NotPlain{};
            OnlyAttributes(child, {"name", "type", "nillable", "minOccurs", "maxOccurs"});
            PlainSchema::Element element = ElementOf(child);
            // Distinct names: the element a name stands for is never in doubt.
            if (!names.insert(element.name).second) throw NotPlain{};
            type.sequence.push_back(std::move(element));
        }
        return &type;
    }

    xmlDoc* doc_;
    std::unique_ptr<PlainSchema> schema_;
    std::unordered_map<std::string, xmlNode*> namedNodes_;
    std::unordered_map<const xmlNode*, const PlainSchema::Type*> complexTypes_;
    std::unordered_map<const xmlNode*, const PlainSchema::Type*> simpleTypes_;  // nullptr while being read
};

std::unique_ptr<PlainSchema> PlainSchema::Read(xmlDoc* schemaDoc) { return PlainSchemaReader(schemaDoc).Read(); }

// A linear search returns the first element of that name, or null when there is none.
const PlainSchema::Element* PlainSchema::TopElement(std::string_view name) const {
    for (const Element& element : topElements_)
        if (element.name == name) return &element;
    return nullptr;
}

// --- The validator -------------------------------------------------------------

void PlainValidator::StartElement(const std::string& name, bool /*root*/, bool nil) {
    // After the first fault every event is ignored, so valid_ stays false.
    if (!valid_) return;
    const PlainSchema::Element* element = nullptr;
    if (open_.empty()) {
        // done_ is set once the root has closed, so a second root element finds no element and
        // fails.
        element = done_ ? nullptr : schema_.TopElement(name);
    } else {
        Open& parent = open_.back();
        parent.hasContent = true;
        // A child is taken only under a complex, non-nil parent, and only where the parent's
        // sequence allows that name next.
        if (!parent.nil && !parent.element->type->Simple() && Matches(parent, name))
            element = &parent.element->type->sequence[parent.particle];
    }
    // An unknown element, or xsi:nil on an element that is not nillable, fails.
    if (element == nullptr || (nil && !element->nillable)) {
        valid_ = false;
        return;
    }
    open_.push_back({element, nil});
    // The new element's text starts empty; only a simple element, which has no children, reads it
    // at its end.
    text_.clear();
}

void PlainValidator::Characters(std::string_view text) {
    if (!valid_ || text.empty()) return;
    // Text outside the root element fails.
    if (open_.empty()) {
        valid_ = false;
        return;
    }
    Open& open = open_.back();
    open.hasContent = true;
    // A nil element may hold no text.
    if (open.nil) {
        valid_ = false;
    } else if (open.element->type->Simple()) {
        // Any text is a string: only the other types need their text.
        if (open.element->type->kind != PlainSchema::Kind::BuiltIn ||
            open.element->type->valueType != PlainValueType::String)
            text_.append(text);
    } else if (open.element->type->sequence.empty() || !Blank(text)) {
        valid_ = false;  // characters in empty content, or other than blanks in element-only content
    }
}

// As Characters, without looking at text that is known to be blank.
void PlainValidator::Blanks(std::string_view text) {
    // Blank text with no open element, in a nil element or in a simple element is checked like any
    // text, as it is the element's value there.
    if (!valid_ || text.empty() || open_.empty()) return Characters(text);
    Open& open = open_.back();
    if (open.nil || open.element->type->Simple()) return Characters(text);
    open.hasContent = true;
    if (open.element->type->sequence.empty()) valid_ = false;  // characters in empty content
}

void PlainValidator::EndElement(const std::string& /*name*/) {
    if (!valid_) return;
    // Expects balanced events: each EndElement closes the element its StartElement opened.
    const Open& open = open_.back();
    // A nil element passes only when empty, a simple one by its value, and a complex one when its
    // sequence holds every required element.
    const bool fine = open.nil ? !open.hasContent
                               : (open.element->type->Simple() ? ValueValid(open) : Complete(open));
    open_.pop_back();
    if (!fine) valid_ = false;
    if (open_.empty()) done_ = true;
}

// particle is the sequence index matched last and count how often it came. For a(1..1), b(0..2),
// c(1..1), from particle 0, count 0: "a" matches index 0 with count 1; "b" moves on, as a has its
// minimum, with count 1; "c" matches next; a further "a" then fails, since the scan never goes
// back.
bool PlainValidator::Matches(Open& parent, const std::string& name) {
    const std::vector<PlainSchema::Element>& sequence = parent.element->type->sequence;
    std::size_t at = parent.particle;
    if (at < sequence.size() && sequence[at].name == name) {
        // A name that repeats past maxOccurs fails; an unbounded maximum is never reached.
        if (parent.count == sequence[at].maxOccurs) return false;
        ++parent.count;
        return true;
    }
    // Moving to a later particle is allowed only once the current one has its minimum.
    if (at < sequence.size() && parent.count < sequence[at].minOccurs) return false;
    for (++at; at < sequence.size(); ++at) {
        if (sequence[at].name == name) {
            parent.particle = at;
            parent.count = 1;
            return true;
        }
        // A later particle may be skipped only when it is optional.
        if (sequence[at].minOccurs > 0) return false;
    }
    return false;
}

// Complete when the current particle has its minimum and every later one is optional; an empty
// sequence is complete.
bool PlainValidator::Complete(const Open& open) const {
    const std::vector<PlainSchema::Element>& sequence = open.element->type->sequence;
    std::size_t at = open.particle;
    if (at < sequence.size() && open.count < sequence[at].minOccurs) return false;
    for (++at; at < sequence.size(); ++at)
        if (sequence[at].minOccurs > 0) return false;
    return true;
}

namespace {

bool BuiltInValid(const PlainSchema::Type& type, const std::string& text) {
    // When the fast check does not vouch for the text, libxml2's type check decides.
    if (SurelyValidValue(type.valueType, text)) return true;
    // Whether blanks around a value are taken differs between libxml2's
    // checks of a type and its validator's: such values go to the validator.
    if (xmlSchemaGetBuiltInType(XML_SCHEMAS_STRING) != type.simple && HasBlank(text)) return false;
    // The text is checked as it stands, without whitespace folding; 0 means valid.
    return xmlSchemaValPredefTypeNodeNoNorm(type.simple, XmlChars(text.c_str()), nullptr, nullptr) == 0;
}

// A value without blanks is the same after any whitespace normalization,
// so every member and pattern sees the text as it is.
bool DerivedValid(const PlainSchema::Type& type, const std::string& text) {
    switch (type.kind) {
        case PlainSchema::Kind::BuiltIn: return BuiltInValid(type, text);
        case PlainSchema::Kind::Restriction:
            // A restriction holds when its built-in base takes the text and, if it has a pattern,
            // xmlRegexpExec reports a match with 1.
            return BuiltInValid(*type.base, text) &&
                   (!type.pattern || xmlRegexpExec(type.pattern.get(), XmlChars(text.c_str())) == 1);
        case PlainSchema::Kind::Union:
            // A union holds when any member takes the text.
            return std::any_of(type.members.begin(), type.members.end(),
                               [&](const PlainSchema::Type* member) { return DerivedValid(*member, text); });
        // A complex type has no value to take.
        case PlainSchema::Kind::Complex: return false;
    }
    return false;
}

}  // namespace

bool PlainValidator::ValueValid(const Open& open) {
    const PlainSchema::Type& type = *open.element->type;
    // A built-in type's check handles blanks itself.
    if (type.kind == PlainSchema::Kind::BuiltIn) return BuiltInValid(type, text_);
    // Derived values with blanks go to libxml2's validator.
    return !HasBlank(text_) && DerivedValid(type, text_);
}

}  // namespace ovardx::xml
