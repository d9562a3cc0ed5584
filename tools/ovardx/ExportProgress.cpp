/*
 * Counts the records in exported pages and reports running totals and a rate. The report either
 * rewrites one terminal line or prints one line per page. ExportProgress adds up across calls, so
 * each PageWritten reports totals since construction, and Clear erases the terminal line only if
 * one was drawn.
 */
#include "tools/ovardx/ExportProgress.h"

#include <cmath>
#include <ostream>

namespace ovardx::tool {

std::size_t CountRecords(std::string_view xml) {
    constexpr std::string_view kRecord = "<Record>";
    std::size_t count = 0;
    // Counts non-overlapping matches of the exact text "<Record>", so an element written with
    // attributes is not counted.
    for (auto at = xml.find(kRecord); at != std::string_view::npos; at = xml.find(kRecord, at + kRecord.size()))
        ++count;
    return count;
}

std::string ProgressText(const std::string& pageFile, std::size_t records, int pages,
                         std::chrono::steady_clock::duration elapsed) {
    std::string text = pageFile + ": " + std::to_string(records) + (records == 1 ? " record" : " records") + " in " +
                       std::to_string(pages) + (pages == 1 ? " page" : " pages");
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // For example, 300 records after 0.2 s gives 1500 records/s, rounded to the nearest whole
    // number.
    if (seconds >= 0.001)
        text += ", " + std::to_string(std::llround(static_cast<double>(records) / seconds)) + " records/s";
    return text;
}

ExportProgress::ExportProgress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

void ExportProgress::PageWritten(const std::string& pageFile, std::size_t records) {
    records_ += records;
    ++pages_;
    const std::string text = ProgressText(pageFile, records_, pages_, std::chrono::steady_clock::now() - start_);
    if (terminal_) {
        // Carriage return and erase-line redraw the same line with no newline, which is why Clear
        // exists.
        out_ << "\r\033[K" << text << std::flush;
        shown_ = true;
    } else {
        out_ << "ovardx: progress: " << text << "\n" << std::flush;
    }
}

void ExportProgress::Clear() {
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace ovardx::tool
