#include "sqlite_backend/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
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

// How far a file system's clock may lag or tick: a file last changed
// longer ago than this before its stamp was read has status times that any
// later change moves. Times in whole seconds come from a file system that
// keeps seconds (or two); finer ones from a clock that ticks in
// milliseconds at most.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kCoarseClockBound = 2 * kSecond + kSecond / 10;
constexpr std::int64_t kFineClockBound = kSecond / 10;

struct KnownFile {
    FileStamp stamp;
    std::uint64_t generation = 0;
    // The stamp was read longer after the file's last change than its
    // clock may tick, so the status alone tells a later change: the header
    // need not be read again while the status stays the same.
    // Never on a network file system (see OnLocalFileSystem).
    bool settled = false;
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

void FillStatus(const struct stat& status, FileStamp& stamp) {
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedNanoseconds = Nanoseconds(status.st_mtim);
    stamp.changedNanoseconds = Nanoseconds(status.st_ctim);
}

bool SameStatus(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedNanoseconds == b.changedNanoseconds;
}

std::int64_t NowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool SettledAt(const FileStamp& stamp, std::int64_t readFrom) {
    const bool wholeSeconds = stamp.changedNanoseconds % kSecond == 0 && stamp.modifiedNanoseconds % kSecond == 0;
    return stamp.changedNanoseconds < readFrom - (wholeSeconds ? kCoarseClockBound : kFineClockBound);
}

// Whether the file lies on a file system of this machine. A network file
// system may answer a status from its cache and stamps times by the
// server's clock: there only the header, read through a fresh open, tells.
bool OnLocalFileSystem(const std::string& path) {
    constexpr long kNfs = 0x6969, kSmb = 0x517B, kSmb2 = 0xFE534D42, kCifs = 0xFF534D42, kFuse = 0x65735546,
                   kCeph = 0x00C36400, kAfs = 0x5346414F, k9p = 0x01021997;
    struct statfs system {};
    if (::statfs(path.c_str(), &system) != 0) return false;
    switch (static_cast<long>(system.f_type)) {
        case kNfs: case kSmb: case kSmb2: case kCifs: case kFuse: case kCeph: case kAfs: case k9p: return false;
        default: return true;
    }
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    // The status and the header from one open file, so they describe the same one.
    const ReadDescriptor file(path);
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) return {};
    FileStamp stamp;
    FillStatus(status, stamp);
    // A short or failed read leaves the rest zero: the times still tell.
    (void)::pread(file.get(), stamp.header.data(), stamp.header.size(), kHeaderFieldsAt);
    return stamp;
}

std::uint64_t FileGeneration(const std::string& path) {
    KnownFiles& known = Known();
    // One stat call answers for a settled file whose status is unchanged.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        FileStamp now;
        FillStatus(status, now);
        const std::lock_guard lock(known.mutex);
        const auto found = known.byIdentity.find({now.device, now.inode});
        if (found != known.byIdentity.end() && found->second.settled && SameStatus(found->second.stamp, now))
            return found->second.generation;
    }
    const std::int64_t readFrom = NowNanoseconds();
    const FileStamp stamp = StampOf(path);
    const bool local = OnLocalFileSystem(path);
    const std::lock_guard lock(known.mutex);
    // A path without a file gets a generation of its own every time.
    if (stamp.inode == 0) return ++known.lastGeneration;
    KnownFile& file = known.byIdentity[{stamp.device, stamp.inode}];
    if (file.generation == 0 || file.stamp != stamp) file = KnownFile{stamp, ++known.lastGeneration};
    file.settled = local && SettledAt(stamp, readFrom);
    return file.generation;
}

void NoteOwnWrite(const std::string& path, std::uint64_t generation) noexcept {
    const std::int64_t readFrom = NowNanoseconds();
    const FileStamp stamp = StampOf(path);
    if (stamp.inode == 0) return;
    KnownFiles& known = Known();
    const std::lock_guard lock(known.mutex);
    const auto found = known.byIdentity.find({stamp.device, stamp.inode});
    if (found != known.byIdentity.end() && found->second.generation == generation) {
        found->second.stamp = stamp;
        found->second.settled = SettledAt(stamp, readFrom);
    }
}

}  // namespace ovardx::sqlite
