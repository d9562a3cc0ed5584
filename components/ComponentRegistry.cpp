/*
 * Keeps a process-wide table from ProgID to a type-erased factory and the type it produces. The
 * table is guarded by a shared mutex: lookups share it, changes take it exclusively. ProgIDs
 * compare without regard to case. CreateErased looks up a copy of the entry, checks that it exists
 * and that its type matches the requested interface, and only then calls the factory, outside the
 * lock. Lookup and Restore together let a caller save an entry, replace it, and put back the
 * earlier state, including its absence.
 */
#include "ovardx/ComponentRegistry.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "object_library/Text.h"
#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"

namespace ovardx {

namespace {

// Transparent, so find accepts a string_view without building a std::string;
// "OVMConnection.Connection" and "ovmconnection.connection" name the same entry.
struct LessIgnoreCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return LessNoCase(a, b); }
};

struct Table {
    std::shared_mutex mutex;
    std::map<std::string, ComponentRegistry::Registration, LessIgnoreCase> entries;
};

// A function-local static, built on first use, so registrations from static initializers in other
// files find it ready.
Table& Components() {
    static Table table;
    return table;
}

}  // namespace

void ComponentRegistry::RegisterErased(std::string progId, std::type_index type, ErasedFactory factory) {
    Table& table = Components();
    std::unique_lock lock(table.mutex);
    // Registering an existing ProgID replaces its factory and type.
    table.entries.insert_or_assign(std::move(progId), Registration{type, std::move(factory)});
}

void ComponentRegistry::Unregister(std::string_view progId) {
    Table& table = Components();
    std::unique_lock lock(table.mutex);
    // Removing a ProgID that is not registered does nothing.
    if (auto it = table.entries.find(progId); it != table.entries.end()) table.entries.erase(it);
}

ComponentRegistry::Registration ComponentRegistry::Lookup(std::string_view progId) {
    Table& table = Components();
    std::shared_lock lock(table.mutex);
    if (auto it = table.entries.find(progId); it != table.entries.end()) return it->second;
    // An unknown ProgID gives an empty Registration with no factory.
    return {};
}

void ComponentRegistry::Restore(std::string progId, Registration registration) {
    // An empty registration, such as Lookup returns for an unknown ProgID, removes the entry, so
    // restoring what Lookup answered also restores an absence.
    if (!registration.factory) {
        Unregister(progId);
        return;
    }
    Table& table = Components();
    std::unique_lock lock(table.mutex);
    table.entries.insert_or_assign(std::move(progId), std::move(registration));
}

std::shared_ptr<void> ComponentRegistry::CreateErased(std::string_view progId, std::type_index type) {
    // Lookup answers a copy, so the factory runs without the lock held and may itself register or
    // create components.
    Registration registration = Lookup(progId);
    if (!registration.factory)
        Raise(errnum::kCannotCreateObject, kRuntimeSource,
              "Component can't create object: '" + std::string(progId) + "' is not registered");
    // The type_index must match exactly: a factory registered for one interface is not used for
    // another.
    if (registration.type != type)
        Raise(errnum::kCannotCreateObject, kRuntimeSource,
              "Component can't create object: '" + std::string(progId) +
                  "' does not provide the requested interface");
    std::shared_ptr<void> object = registration.factory();
    // A factory that answers null is reported as a failure here, not left for the caller to
    // dereference.
    if (!object)
        Raise(errnum::kCannotCreateObject, kRuntimeSource,
              "Component can't create object: '" + std::string(progId) + "' answered no object");
    return object;
}

}  // namespace ovardx
