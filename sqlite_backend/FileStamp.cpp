#include "sqlite_backend/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace ovardx::sqlite {

namespace {

constexpr off_t kHeaderFieldsAt = 24;

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Closes the descriptor when the scope ends.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct KnownFile {
    FileStamp stamp;
    std::uint64_t generation = 0;
};

struct KnownFiles {
    std::mutex mutex;
    std::map<std::pair<std::uint64_t, std::uint64_t>, KnownFile> byIdentity;
    std::uint64_t lastGeneration = 0;
};

KnownFiles& Known() {
    static KnownFiles known;
    return known;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    // The status and the header from one open file, so they describe the same one.
    const ReadDescriptor file(path);
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) return {};
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedNanoseconds = Nanoseconds(status.st_mtim);
    stamp.changedNanoseconds = Nanoseconds(status.st_ctim);
    // A short or failed read leaves the rest zero: the times still tell.
    (void)::pread(file.get(), stamp.header.data(), stamp.header.size(), kHeaderFieldsAt);
    return stamp;
}

std::uint64_t FileGeneration(const std::string& path) {
    const FileStamp stamp = StampOf(path);
    KnownFiles& known = Known();
    const std::lock_guard lock(known.mutex);
    // A path without a file gets a generation of its own every time.
    if (stamp.inode == 0) return ++known.lastGeneration;
    KnownFile& file = known.byIdentity[{stamp.device, stamp.inode}];
    if (file.generation == 0 || file.stamp != stamp) file = KnownFile{stamp, ++known.lastGeneration};
    return file.generation;
}

void NoteOwnWrite(const std::string& path, std::uint64_t generation) noexcept {
    const FileStamp stamp = StampOf(path);
    if (stamp.inode == 0) return;
    KnownFiles& known = Known();
    const std::lock_guard lock(known.mutex);
    const auto found = known.byIdentity.find({stamp.device, stamp.inode});
    if (found != known.byIdentity.end() && found->second.generation == generation) found->second.stamp = stamp;
}

}  // namespace ovardx::sqlite
