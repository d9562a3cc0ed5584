/*
 * Reads a whole document into a string under a size limit, from a named file or from standard
 * input, and turns the outcome into an exit status for import commands. A regular file is checked
 * against the limit by its size, then read in a single fread. The chunked reader then takes
 * anything the file grew by. Pipes and standard input go straight to the chunked reader, which
 * checks the limit after every chunk.
 */
#include "tools/ovardx/DocumentInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "registry/LibrarySettings.h"
#include "session/XmlBridge.h"

namespace ovardx::tool {

namespace {

// Closes the file on every return path, error returns included.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Appends what is left in the stream, refusing more than maxBytes in all.
DocumentRead ReadStream(std::FILE* stream, std::uint64_t maxBytes, std::string& text, int& failure) {
    // With maxBytes 100 and 150 bytes waiting, the first chunk reads all 150 and the check returns
    // TooLarge. The string may hold up to one chunk past the limit before that check.
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t before = text.size();
        text.resize(before + kChunk);
        const std::size_t got = std::fread(text.data() + before, 1, kChunk, stream);
        text.resize(before + got);
        if (text.size() > maxBytes) return DocumentRead::TooLarge;
        // A short read means end of file or an error, and ferror tells which.
        if (got < kChunk) {
            if (!std::ferror(stream)) return DocumentRead::Read;
            failure = errno;
            return DocumentRead::Unreadable;
        }
    }
}

}  // namespace

DocumentRead ReadDocument(const std::string& file, std::uint64_t maxBytes, std::string& text, int& failure) {
    text.clear();
    // Takes errno right after the call that failed, before anything else can change it.
    const auto unreadable = [&failure] {
        failure = errno;
        return DocumentRead::Unreadable;
    };
    if (file == "-") return ReadStream(stdin, maxBytes, text, failure);
    File in(std::fopen(file.c_str(), "rb"));
    if (!in) return unreadable();
    struct stat status {};
    if (::fstat(::fileno(in.get()), &status) != 0) return unreadable();
    if (S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > maxBytes) return DocumentRead::TooLarge;
        // One allocation of the right size, filled in one read; the stream
        // read below only takes what the file may have grown by meanwhile.
        text.resize(static_cast<std::size_t>(size));
        text.resize(std::fread(text.data(), 1, text.size(), in.get()));
        if (std::ferror(in.get())) return unreadable();
        // Probes one byte. EOF means the file held exactly its stated size; otherwise the byte
        // goes back, and the stream reader appends the rest, still bounded by maxBytes.
        const int next = std::fgetc(in.get());
        if (next == EOF) return std::ferror(in.get()) ? unreadable() : DocumentRead::Read;
        std::ungetc(next, in.get());
    }
    return ReadStream(in.get(), maxBytes, text, failure);
}

int ReadImportDocument(const std::string& file, std::string& text) {
    const std::uint64_t limit = ThreadSettings().maxDocumentBytes;
    int failure = 0;
    switch (ReadDocument(file, limit, text, failure)) {
        case DocumentRead::Read: return 0;
        case DocumentRead::Unreadable:
            std::cerr << "ovardx: cannot read " << file << ": " << std::strerror(failure) << "\n";
            return 2;
        case DocumentRead::TooLarge:
            std::cerr << DocumentTooLargeText(limit) << "\n";
            return 1;
    }
    // Not reached for any of the three outcomes; it keeps every path returning a status.
    return 1;
}

}  // namespace ovardx::tool
