#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ovardx::sqlite {

// What tells one state of a database file at a path from another without
// reading the file: which file it is (device, inode), its size, its
// modification and status-change times, and the database header's
// change counter, page count, free list and schema cookie (bytes 24 to
// 43). A file copied over another in place keeps the inode, but its status
// change time moves with every write; SQLite's own checks are not enough
// there, as a handle in WAL mode never rereads the header and one in
// rollback mode only compares the header, which two files can share. Where
// the file system's clock is coarser than the writes (older kernels tick
// in milliseconds), a copy within the tick of the last change, of the same
// size and with the same header counters, goes unnoticed.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // 0 when the path names no readable file
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    std::array<unsigned char, 20> header{};
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file path names now; all zero when there is none.
FileStamp StampOf(const std::string& path);

// The process's generation of the file path names now: a number, unique
// in the process, that stays the same while the file stays as this
// process last saw it, and moves when the file is found changed in any
// other way (written by another process, copied over, replaced). A handle
// opened at one generation reads the file as it is while FileGeneration
// answers that generation; take the generation before opening the handle,
// so a change in between gives a needless reopen, never a stale handle.
// A file whose stamp was read well after its last change (past the file
// system's clock tick: a tenth of a second where its times have a fraction
// of a second, a little over two seconds where they are whole seconds) is
// checked by its status alone, one stat call, until the status moves; any
// later change moves it.
// Thread-safe.
std::uint64_t FileGeneration(const std::string& path);

// Records the file's present state as this process's own doing, after one
// of its handles opened at generation wrote to it, so the write does not
// make the other handles of that generation look stale. Does nothing when
// the generation has moved meanwhile. A change by another process between
// the write and this call is taken for the process's own. Thread-safe.
void NoteOwnWrite(const std::string& path, std::uint64_t generation) noexcept;

}  // namespace ovardx::sqlite
