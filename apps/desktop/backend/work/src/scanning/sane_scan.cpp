// A scan through SANE's scanimage: one page from its standard output, or a feeder batch that it
// writes into the scan folder itself.

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "velkora-app-base/process.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/scanning/sane.hpp"

namespace velkora::scanning {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An empty mode or source is left out, so the device's own default applies. Each option and its
// value form one element, so a source name with blanks, such as "ADF Front", stays whole.
std::vector<std::string> scanimage_arguments(std::string_view device, const ScanParams& params) {
    std::vector<std::string> args = {"scanimage", "-d", std::string(device), "--format=png",
                                     "--resolution=" + std::to_string(params.resolution)};
    if (!params.mode.empty()) args.push_back("--mode=" + params.mode);
    if (!params.source.empty()) args.push_back("--source=" + params.source);
    return args;
}

AppError missing_scanimage() { return AppError::of(ErrorKind::ScanimageMissing); }

// The image goes straight into the descriptor of a PageFile. On an early return the destructor of
// `file` closes and removes the unfinished part, so a failed scan leaves no page behind.
std::expected<void, AppError> scan_one_page(ScanOutput& output, std::vector<std::string> args,
                                            const std::stop_token& stop, const ScanTimeouts& timeouts) {
    auto file = PageFile::open(output.folder());
    if (!file) return std::unexpected<AppError>(std::move(file.error()));
    auto run = run_captured(args, {Clock::now() + timeouts.sane_page, stop, file->fd()});
    if (!run) return std::unexpected<AppError>(missing_scanimage());
    // Stop and time-out are tested before the exit code, so they keep their own error kinds and
    // are not reported as a message from the scanner.
    if (run->stopped) return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
    if (run->timed_out) return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerTimedOut));
    struct stat written {};
    // An exit code of 0 with no bytes written still counts as a failure, and so does a file whose
    // size cannot be read.
    const bool empty = ::fstat(file->fd(), &written) != 0 || written.st_size == 0;
    if (run->exit_code != 0 || empty) return std::unexpected<AppError>(scanner_reply_error(run->err));
    auto page = file->finish("png");
    if (!page) return std::unexpected<AppError>(std::move(page.error()));
    output.add(std::move(*page));
    return {};
}

// The pages "page-N.png" with N from `first` on, in numeric order; scanimage's own unfinished
// "….part" files of those numbers are removed.
std::expected<std::vector<fs::path>, AppError> batch_pages(const fs::path& folder, std::uint64_t first) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::unexpected<AppError>(AppError::of(ErrorKind::System, error.message()));
    std::vector<std::pair<std::uint64_t, fs::path>> pages;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = file_name_text(entry.path());
        const auto number = page_number_of(name);
        // Lower numbers belong to files that were in the folder before this batch.
        if (!number || *number < first) continue;
        // page_number_of stops at the first dot, so "page-004.png.part" also counts as 4 and
        // reaches this test. A finished page must bear exactly the name page_file_name would give
        // and be a regular file; "page-4.png" or a symbolic link is left alone.
        if (name.ends_with(".png.part")) {
            fs::remove(entry.path(), error);
        } else if (name == page_file_name(*number, "png") && fs::is_regular_file(entry.symlink_status(error))) {
            pages.emplace_back(*number, entry.path());
        }
    }
    // Sorting by number keeps page 1000 behind page 999, where sorting by name would put
    // "page-1000.png" first.
    std::sort(pages.begin(), pages.end());
    std::vector<fs::path> paths;
    for (auto& [number, path] : pages) paths.push_back(std::move(path));
    return paths;
}

std::expected<void, AppError> scan_batch(ScanOutput& output, std::vector<std::string> args, const std::stop_token& stop,
                                         const ScanTimeouts& timeouts) {
    // Starting past the numbers in use keeps scanimage from writing over pages of an earlier scan
    // in the same folder.
    const std::uint64_t first = next_page_number(output.folder());
    // The pattern must give the same names as page_file_name, since batch_pages compares against
    // it: number 7 is "page-007.png" in both.
    args.push_back("--batch=" + (output.folder() / "page-%03d.png").string());
    args.push_back("--batch-start=" + std::to_string(first));
    auto run = run_captured(args, {Clock::now() + timeouts.sane_batch, stop, -1});
    if (!run) return std::unexpected<AppError>(missing_scanimage());
    // Pages are collected before the outcome is looked at. After a stop, scan_run_task can then
    // delete them through `output`; after a time-out they are kept.
    auto pages = batch_pages(output.folder(), first);
    if (!pages) return std::unexpected<AppError>(std::move(pages.error()));
    for (fs::path& page : *pages) output.add(std::move(page));
    if (run->stopped) return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
    // A batch that ended early, a jam or the time-out, keeps the sheets already scanned.
    if (output.pages().empty())
        return std::unexpected<AppError>(run->timed_out ? AppError::of(ErrorKind::ScannerTimedOut)
                                                        : scanner_reply_error(run->err));
    return {};
}

}  // namespace

// `device` is the SANE name without the "sane:" prefix.
std::expected<void, AppError> run_sane_job(ScanOutput& output, std::string_view device, const ScanParams& params,
                                           std::stop_token stop, const ScanTimeouts& timeouts) {
    std::vector<std::string> args = scanimage_arguments(device, params);
    if (is_batch_source(params.source)) return scan_batch(output, std::move(args), stop, timeouts);
    return scan_one_page(output, std::move(args), stop, timeouts);
}

}  // namespace velkora::scanning
