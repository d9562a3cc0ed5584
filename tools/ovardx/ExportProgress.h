#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ovardx::tool {

// The number of records in a document: its <Record> elements.
std::size_t CountRecords(std::string_view xml);

// One progress report: "page-0003.xml: 300 records in 3 pages, 1520
// records/s". The rate is over the time since the run began; it is left
// out while less than a millisecond has passed.
std::string ProgressText(const std::string& pageFile, std::size_t records, int pages,
                         std::chrono::steady_clock::duration elapsed);

// Reports the progress of a paged export on a stream (standard error): on a
// terminal one line rewritten in place, elsewhere one plain line per page,
// "ovardx: progress: <ProgressText>". There is no percentage: how many
// records remain after a bound is known only to each kind's query in the
// library, and counting them would run that query a second time.
class ExportProgress {
public:
    ExportProgress(std::ostream& out, bool terminal);
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // A page file of records was written.
    void PageWritten(const std::string& pageFile, std::size_t records);
    // Clears the line on a terminal, so that what follows starts clean.
    void Clear();

private:
    std::ostream& out_;
    const bool terminal_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::size_t records_ = 0;
    int pages_ = 0;
    bool shown_ = false;
};

}  // namespace ovardx::tool
