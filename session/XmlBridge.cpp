/*
 * Converts value lists to and from XML through writer and reader components made by the component
 * registry. Every entry point first resolves the schema path, either as given, with forward
 * slashes, or as a file of that name in the library folder. Writing hands the writer a deep copy
 * of the list unless the writer reports that it leaves its list unchanged. Reading refuses a
 * document larger than the calling thread's configured maximum before any reader is created.
 * ListCopier keeps one copy per original record or list for a single copy, so entries shared in
 * the original stay shared in the copy.
 */
#include "session/XmlBridge.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "object_library/LibraryFolder.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/XmlComponents.h"
#include "registry/LibrarySettings.h"

namespace ovardx {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A copy of a list whose records and lists are new objects, shared among
// themselves as the original's are (a customer named by two records stays
// one record).
class ListCopier {
public:
    std::shared_ptr<ValueVector> List(const ValueVector& list) {
        auto copy = NewList();
        copy->Reserve(static_cast<std::size_t>(list.Count()));
        for (const Variant& item : list) copy->Add(Value(item));
        return copy;
    }

private:
    // Scalars come back as they are; only records and lists are copied. An aggregate is keyed by
    // the address of the object it points to, so a second entry pointing to the same record gets
    // the copy made for the first entry.
    Variant Value(const Variant& value) {
        const Variant::Kind kind = value.kind();
        if (kind != Variant::Kind::Record && kind != Variant::Kind::List) return value;
        const void* original =
            kind == Variant::Kind::Record ? static_cast<const void*>(value.AsRecord().get()) : value.AsList().get();
        if (const auto found = copies_.find(original); found != copies_.end()) return found->second;
        Variant copy = kind == Variant::Kind::Record ? Variant(Record(*value.AsRecord())) : Variant(List(*value.AsList()));
        copies_.emplace(original, copy);
        return copy;
    }

    std::shared_ptr<ValueDictionary> Record(const ValueDictionary& record) {
        auto copy = NewRecord();
        copy->Reserve(record.Count());
        for (const auto& [key, value] : record) copy->SetValue(key, Value(value));
        return copy;
    }

    // Lives for one CopyOf call only, because CopyOf builds a temporary ListCopier, so copies are
    // never shared between calls.
    std::unordered_map<const void*, Variant> copies_;
};

std::shared_ptr<ValueVector> CopyOf(const ValueVector& list) { return ListCopier().List(list); }

// Any filesystem error is swallowed into the error code, so a missing or unreadable path gives
// false instead of throwing; an empty path is false without a filesystem call.
bool FileExists(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

// Callers never receive null: a failed registry creation raises kCannotCreateObject naming the
// prog id.
template <class Component>
std::shared_ptr<Component> CreateComponent(const char* progId) {
    std::shared_ptr<Component> component = ComponentRegistry::Create<Component>(progId);
    if (!component) RaiseRuntime(errnum::kCannotCreateObject, progId);
    return component;
}

}  // namespace

std::string DocumentTooLargeText(std::uint64_t limit) {
    return "The XML document is refused: it is larger than the " + std::to_string(limit) +
           " bytes the configuration allows (MaxDocumentSize)";
}

// Appends '/' unless the path is empty or already ends in either separator, so "a" becomes "a/",
// "a\\" stays as it is, and "" stays empty.
std::string AddBackslash(std::string_view path) {
    std::string result(path);
    if (!result.empty() && !IsSeparator(result.back())) result += '/';
    return result;
}

// The reverse iterator stops on the last separator, and its base() points just after it; with no
// separator, base() is the start of the string. So "x/y\\z.xsd" gives "z.xsd", "z.xsd" stays
// whole, and "dir/" gives "".
std::string FileNameOfPath(std::string_view path) {
    auto last = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    return std::string(last.base(), path.end());
}

std::string ResolveSchemaPath(const std::string& schemaPath) {
    if (FileExists(schemaPath)) return schemaPath;
    std::string slashed = schemaPath;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (FileExists(slashed)) return slashed;
    // The fallback is not checked for existence, so the writer or reader reports a schema that is
    // still missing; "C:\\s\\a.xsd" not found either way becomes the library folder plus "/a.xsd".
    return LibraryFolder() + "/" + FileNameOfPath(schemaPath);
}

bool WriteXml(std::shared_ptr<ValueVector>& list, std::string& xml, const std::string& schemaPath,
              const std::string& rootName, std::string& errorText) {
    xml.clear();
    errorText.clear();
    std::string path = ResolveSchemaPath(schemaPath);
    std::string root = rootName;
    std::shared_ptr<XmlWriter> writer = CreateComponent<XmlWriter>(kXmlWriterProgId);
    // Records kept for other calls reach only a writer that leaves them as
    // they are.
    std::shared_ptr<ValueVector> items = list && !writer->LeavesItsListUnchanged() ? CopyOf(*list) : list;
    writer->OutputXMLString(items, xml, path, root, errorText);
    // The caller's pointer takes whatever the writer left, which after copying is the copy, so the
    // original list stays untouched for its other holders.
    list = std::move(items);
    // Success is judged only by the writer leaving errorText empty.
    return errorText.empty();
}

namespace {

// A document exactly at the limit passes; the limit is read per call from the calling thread's
// settings.
bool WithinSizeLimit(const std::string& xml, std::string& errorText) {
    const std::uint64_t limit = ThreadSettings().maxDocumentBytes;
    if (xml.size() <= limit) return true;
    errorText = DocumentTooLargeText(limit);
    return false;
}

}  // namespace

bool ReadXml(std::shared_ptr<ValueVector>& list, const std::string& xml, const std::string& schemaPath,
             const std::string& rootName, std::string& errorText) {
    errorText.clear();
    if (!WithinSizeLimit(xml, errorText)) {
        // On refusal the caller still gets a valid, empty list instead of its old contents.
        list = NewList();
        return false;
    }
    std::shared_ptr<XmlReader> reader = CreateComponent<XmlReader>(kXmlReaderProgId);
    std::string path = ResolveSchemaPath(schemaPath);
    std::string root = rootName;
    // The reader may fill or replace the caller's list through this reference; the result is moved
    // back either way.
    std::shared_ptr<ValueVector> items = list;
    reader->InputXMLString(items, xml, path, root, errorText);
    list = std::move(items);
    return errorText.empty();
}

// Streams each item to the handler instead of building a list; an oversized document returns false
// before a reader is created.
bool ReadXmlItems(const std::string& xml, const std::string& schemaPath, const std::string& rootName,
                  std::string& errorText, const XmlReader::ItemHandler& each) {
    errorText.clear();
    if (!WithinSizeLimit(xml, errorText)) return false;
    std::shared_ptr<XmlReader> reader = CreateComponent<XmlReader>(kXmlReaderProgId);
    std::string path = ResolveSchemaPath(schemaPath);
    std::string root = rootName;
    reader->InputXMLItems(xml, path, root, errorText, each);
    return errorText.empty();
}

}  // namespace ovardx
