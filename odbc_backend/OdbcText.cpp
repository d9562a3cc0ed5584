/*
 * Converts between UTF-8 and UTF-16 for the ODBC wide-character functions. ToUtf16 is strict: it
 * rejects bad lead or continuation bytes, truncated sequences, overlong forms, surrogates and
 * values past U+10FFFF. It raises kStatementError naming the 1-based byte where the bad sequence
 * starts. ToUtf8 is lenient: a surrogate pair combines into one code point and an unpaired
 * surrogate becomes U+FFFD, so text from a driver always converts.
 */
#include "odbc_backend/OdbcText.h"

#include <cstdint>

#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

// Encodes in one to four bytes by range, e.g. U+00E9 gives 0xC3 0xA9. ToUtf8 passes only values up
// to U+10FFFF.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The offset is 0-based in the callers and reported 1-based, so a bad first byte reads "byte 1".
[[noreturn]] void RaiseInvalid(std::string_view what, std::size_t offset) {
    sqlite::RaiseProviderError(sqlite::kStatementError, "The " + std::string(what) + " is not valid UTF-8 (byte " +
                                                            std::to_string(offset + 1) + ")");
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8, std::string_view what) {
    std::u16string out;
    // Reserves one unit per byte, an upper bound, since a sequence of n bytes yields at most n
    // units.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            RaiseInvalid(what, i);
        }
        // A sequence running past the end is reported at its lead byte.
        if (i + static_cast<std::size_t>(length) > utf8.size()) RaiseInvalid(what, i);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) RaiseInvalid(what, i);
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by sequence length, e.g. 0xC0 0x80 decodes to 0 with length 2,
        // which is below 0x80 and so refused.
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) RaiseInvalid(what, i);
        // Supplementary code points split into a surrogate pair, e.g. U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Reserves one byte per unit, a lower bound; the string grows as needed.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // A high surrogate combines only with a low one directly after it, e.g. 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace ovardx::odbc
