#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovardx::tool {

// Writes text to the stream and flushes it. Answers an empty text when all
// of it was taken, else what failed (a full disk, a closed pipe): a caller
// that prints a bound after the text must not print it then.
std::string WriteAndFlush(std::FILE* stream, std::string_view text);

// Writes text as the file path, so that the file is either complete or
// absent: into a temporary file beside it first, flushed and synced, then
// renamed over path, and the folder synced. Answers an empty text on
// success, else what failed (the temporary file is removed then).
// afterStep, when given, is told "written" once the temporary file is
// synced and "renamed" once it took the place of path.
std::string WriteFileDurably(const std::filesystem::path& path, std::string_view text,
                             const std::function<void(std::string_view step)>& afterStep = {});

// Page files of a paged export made durable together, so that a batch of
// pages costs two syncs rather than two per page. Add writes each page
// into a temporary file beside its name ("<name>.partial") and syncs
// nothing; Commit syncs the file system the folder is on once (syncfs),
// renames every file into place and syncs the folder once. A page is
// thus under its name only once it is whole on the disk, and all of a
// committed batch is on the disk when Commit answers. Temporary files of
// a batch that is not committed are removed at destruction.
// afterStep, when given, is told "page file written" per page, "synced",
// "<page file> renamed" per page and "folder synced".
class PageBatch {
public:
    explicit PageBatch(std::filesystem::path folder,
                       std::function<void(std::string_view step)> afterStep = {});
    ~PageBatch();
    PageBatch(const PageBatch&) = delete;
    PageBatch& operator=(const PageBatch&) = delete;

    // Writes text as the temporary file of name (a file name in the
    // folder). Answers an empty text on success, else what failed (nothing
    // of this page is left then; pages added before stay in the batch).
    std::string Add(const std::string& name, std::string_view text);

    // Makes the pages added since the last commit durable under their
    // names. Answers an empty text on success, else what failed; the batch
    // is empty afterwards either way (on failure its temporary files are
    // removed, and pages already renamed may stay but are not reported).
    std::string Commit();

    // The pages added and not yet committed, in order, and their bytes.
    const std::vector<std::string>& Pending() const { return pending_; }
    std::size_t PendingBytes() const { return pendingBytes_; }

private:
    void Step(std::string_view step) const;
    void Discard();
    void CloseFolder();
    // Closes the pending pages' files; false when a close reported an error.
    bool CloseFiles();

    const std::filesystem::path folder_;
    const std::function<void(std::string_view)> afterStep_;
    std::vector<std::string> pending_;
    std::vector<int> pendingFiles_;  // their open files, in the same order
    std::size_t pendingBytes_ = 0;
    // The folder, open from the first page of a batch to its commit: syncfs
    // (from Linux 5.8) reports the write-back errors since it was opened.
    int folderDescriptor_ = -1;
};

}  // namespace ovardx::tool
