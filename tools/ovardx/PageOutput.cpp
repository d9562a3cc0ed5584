#include "tools/ovardx/PageOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ovardx::tool {

namespace {

// Closes a file descriptor at scope end unless it was closed on purpose.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when close reported an error (a late write error).
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string Failure(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string WriteAndFlush(std::FILE* stream, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0 ||
        std::ferror(stream))
        return std::string("cannot write the document to standard output: ") + std::strerror(errno);
    return {};
}

std::string WriteFileDurably(const std::filesystem::path& path, std::string_view text,
                             const std::function<void(std::string_view step)>& afterStep) {
    std::filesystem::path temporary = path;
    temporary += ".partial";
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) return Failure("cannot create", temporary);
    const bool written = WriteAll(file.get(), text) && ::fsync(file.get()) == 0;
    std::string problem = written ? std::string() : Failure("cannot write", temporary);
    if (!file.Close() && problem.empty()) problem = Failure("cannot close", temporary);
    if (problem.empty() && afterStep) afterStep("written");
    if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) problem = Failure("cannot rename", temporary);
    if (!problem.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return problem;
    }
    if (afterStep) afterStep("renamed");
    // The rename itself is on the disk once the folder is.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) return Failure("cannot sync the folder", folder);
    return {};
}

PageBatch::PageBatch(std::filesystem::path folder, std::function<void(std::string_view step)> afterStep)
    : folder_(folder.empty() ? std::filesystem::path(".") : std::move(folder)), afterStep_(std::move(afterStep)) {}

PageBatch::~PageBatch() { Discard(); }

void PageBatch::Step(std::string_view step) const {
    if (afterStep_) afterStep_(step);
}

void PageBatch::CloseFolder() {
    if (folderDescriptor_ >= 0) ::close(std::exchange(folderDescriptor_, -1));
}

bool PageBatch::CloseFiles() {
    bool closed = true;
    for (const int file : pendingFiles_) closed = ::close(file) == 0 && closed;
    pendingFiles_.clear();
    return closed;
}

void PageBatch::Discard() {
    std::error_code ignored;
    for (const std::string& name : pending_) std::filesystem::remove(folder_ / (name + ".partial"), ignored);
    pending_.clear();
    pendingBytes_ = 0;
    CloseFiles();
    CloseFolder();
}

std::string PageBatch::Add(const std::string& name, std::string_view text) {
    if (folderDescriptor_ < 0) {
        folderDescriptor_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor_ < 0) return Failure("cannot open the folder", folder_);
    }
    const std::filesystem::path temporary = folder_ / (name + ".partial");
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) return Failure("cannot create", temporary);
    if (!WriteAll(file.get(), text)) {
        std::string problem = Failure("cannot write", temporary);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return problem;
    }
    // Kept open until the commit, which asks each file for its write-back
    // errors.
    pendingFiles_.push_back(file.Release());
    pending_.push_back(name);
    pendingBytes_ += text.size();
    Step(name + " written");
    return {};
}

std::string PageBatch::Commit() {
    if (pending_.empty()) return {};
    // One sync of the file system puts every page's data on the disk before
    // any of them takes its name: one journal commit and one device flush
    // for the batch, where an fdatasync per file costs one of each per page
    // (nearly as slow as syncing each page alone).
    if (::syncfs(folderDescriptor_) != 0) {
        std::string problem = Failure("cannot sync the pages in", folder_);
        Discard();
        return problem;
    }
    // syncfs reports write-back errors only from Linux 5.8 on; waiting on
    // each file's (already written) range reports them on every kernel,
    // without another device flush.
    for (std::size_t at = 0; at < pendingFiles_.size(); ++at) {
        constexpr unsigned kWaitForWriteBack =
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        if (::sync_file_range(pendingFiles_[at], 0, 0, kWaitForWriteBack) != 0) {
            std::string problem = Failure("cannot write", folder_ / (pending_[at] + ".partial"));
            Discard();
            return problem;
        }
    }
    if (!CloseFiles()) {
        std::string problem = Failure("cannot close the pages in", folder_);
        Discard();
        return problem;
    }
    Step("synced");
    for (std::size_t at = 0; at < pending_.size(); ++at) {
        const std::filesystem::path file = folder_ / pending_[at];
        std::filesystem::path temporary = file;
        temporary += ".partial";
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            std::string problem = Failure("cannot rename", temporary);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
            Discard();
            return problem;
        }
        Step(pending_[at] + " renamed");
    }
    // The renames are on the disk once the folder is.
    const bool synced = ::fsync(folderDescriptor_) == 0;
    std::string problem = synced ? std::string() : Failure("cannot sync the folder", folder_);
    pending_.clear();
    pendingBytes_ = 0;
    CloseFolder();
    if (synced) Step("folder synced");
    return problem;
}

}  // namespace ovardx::tool
