// The gettext PO functions the library calls, for the tool: libgettextpo
// (and libunistring) load only when a translation catalog is read.
#include <gettext-po.h>

#include "tools/ovardx/DeferredLibrary.h"

namespace {

// Constant-initialized, so it exists before any static constructor runs; libgettextpo itself opens
// on the first call that forwards.
constinit ovardx::tool::DeferredLibrary gettextPo(OVARDX_GETTEXTPO_SONAME);

// Looks up name in libgettextpo as a pointer of type Function, raising std::runtime_error when the
// library or the symbol is missing.
template <typename Function>
Function* GettextPo(const char* name) {
    return ovardx::tool::DeferredFunction<Function>(gettextPo, name);
}

}  // namespace

// po_file_read names the current version of the function.
po_file_t po_file_read(const char* filename, po_xerror_handler_t handler) {
    // A function-local static, so the lookup runs on the first call only, guarded by the language.
    // If it throws, the exception leaves this call and the static stays uninitialized, so the next
    // call tries again. The type comes from the header's po_file_read while the symbol looked up
    // is the versioned one.
    static auto* const real = GettextPo<decltype(po_file_read)>("po_file_read_v3");
    return real(filename, handler);
}

// Every forwarder below follows the same pattern as po_file_read, with a symbol of its own name.
void po_file_free(po_file_t file) {
    static auto* const real = GettextPo<decltype(po_file_free)>("po_file_free");
    real(file);
}

const char* po_file_domain_header(po_file_t file, const char* domain) {
    static auto* const real = GettextPo<decltype(po_file_domain_header)>("po_file_domain_header");
    return real(file, domain);
}

char* po_header_field(const char* header, const char* field) {
    static auto* const real = GettextPo<decltype(po_header_field)>("po_header_field");
    return real(header, field);
}

po_message_iterator_t po_message_iterator(po_file_t file, const char* domain) {
    static auto* const real = GettextPo<decltype(po_message_iterator)>("po_message_iterator");
    return real(file, domain);
}

void po_message_iterator_free(po_message_iterator_t iterator) {
    static auto* const real = GettextPo<decltype(po_message_iterator_free)>("po_message_iterator_free");
    real(iterator);
}

// Whatever the real function answers, a null message included, passes back unchanged.
po_message_t po_next_message(po_message_iterator_t iterator) {
    static auto* const real = GettextPo<decltype(po_next_message)>("po_next_message");
    return real(iterator);
}

const char* po_message_msgctxt(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_msgctxt)>("po_message_msgctxt");
    return real(message);
}

const char* po_message_msgid(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_msgid)>("po_message_msgid");
    return real(message);
}

const char* po_message_msgid_plural(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_msgid_plural)>("po_message_msgid_plural");
    return real(message);
}

const char* po_message_msgstr(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_msgstr)>("po_message_msgstr");
    return real(message);
}

// The real function's int is answered as is.
int po_message_is_obsolete(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_is_obsolete)>("po_message_is_obsolete");
    return real(message);
}

int po_message_is_fuzzy(po_message_t message) {
    static auto* const real = GettextPo<decltype(po_message_is_fuzzy)>("po_message_is_fuzzy");
    return real(message);
}
