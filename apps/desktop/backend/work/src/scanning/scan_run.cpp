// scan_run's work: the folder, the device's job, the previews.

#include "velkora-work/scanning/scan_run.hpp"

#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/scanning/escl_job.hpp"
#include "velkora-work/scanning/sane.hpp"
#include "velkora-work/scanning/scan_folder.hpp"

namespace velkora::scanning {
namespace {

namespace fs = std::filesystem;

std::expected<void, AppError> run_device_job(ScanOutput& output, const ScanParams& params, const std::stop_token& stop,
                                             const ScanTimeouts& timeouts) {
    const std::string_view device = params.device;
    // Both prefixes are five characters long, which is also what substr(5) cuts off below.
    if (device.size() < 5) return std::unexpected<AppError>(AppError::of(ErrorKind::UnknownScanner));
    if (device.starts_with("sane:")) return run_sane_job(output, device.substr(5), params, stop, timeouts);
    if (device.starts_with("escl:")) return run_escl_job(output, std::string(device.substr(5)), params, stop, timeouts);
    return std::unexpected<AppError>(AppError::of(ErrorKind::UnknownScanner));
}

std::expected<ScannedPage, AppError> scanned_page(const fs::path& path) {
    // A page of a scan is as large as a document may be.
    auto bytes = read_file(path, kMaxDocumentFileBytes);
    if (!bytes) return std::unexpected<AppError>(AppError::of(ErrorKind::System, bytes.error().message()));
    ScannedPage page{path_text(path), ""};
    // A PDF page is returned with an empty preview, but only after the read above has shown that
    // it is readable and within the size limit.
    if (lower_case_extension(path) == "pdf") return page;
    auto thumb = page_preview(*bytes);
    if (!thumb) return std::unexpected<AppError>(std::move(thumb.error()));
    page.thumb = std::move(*thumb);
    return page;
}

// The previews of the saved pages. A page that cannot be read back or decoded (a sheet the
// scanner cut short) is removed and left out; the first such failure is kept.
struct PreviewedPages {
    std::vector<ScannedPage> pages;
    std::optional<AppError> failure;
};

PreviewedPages scanned_pages(const std::vector<fs::path>& paths) {
    PreviewedPages out;
    for (const fs::path& path : paths) {
        auto page = scanned_page(path);
        if (page) {
            out.pages.push_back(std::move(*page));
            continue;
        }
        std::error_code ignored;
        // The file goes too, so that the folder does not keep a page the result leaves out. An
        // error here is ignored, since the page's own failure is what gets reported.
        fs::remove(path, ignored);
        if (!out.failure) out.failure = std::move(page.error());
    }
    return out;
}

}  // namespace

// "error" is null for a complete scan. Text there does not mean that "pages" is empty: both are
// filled when a scan broke off part of the way.
Json scan_run_json(const ScanRunResult& result) {
    Json pages = Json::array();
    for (const ScannedPage& page : result.pages) {
        Json item = Json::object();
        item["path"] = page.path;
        item["thumb"] = page.thumb;
        pages.push_back(std::move(item));
    }
    Json out = Json::object();
    out["dir"] = result.dir;
    out["pages"] = std::move(pages);
    out["error"] = result.error ? Json(*result.error) : Json(nullptr);
    return out;
}

std::expected<ScanRunResult, AppError> scan_run_task(const ScanParams& params, const std::optional<std::string>& dir,
                                                     std::stop_token stop, const ScanTimeouts& timeouts) {
    fs::path folder;
    if (dir) {
        folder = fs::path(*dir);
        // The folder comes from the caller and pages will be written and deleted in it, so it must
        // pass this test first.
        if (!is_scan_folder(folder)) return std::unexpected<AppError>(AppError::of(ErrorKind::BadScanFolder, *dir));
    } else {
        auto made = create_scan_folder();
        if (!made) return std::unexpected<AppError>(std::move(made.error()));
        folder = std::move(*made);
    }
    // The flag records whether the folder was made here, which decides if discard may remove it.
    ScanOutput output(folder, !dir);
    auto done = run_device_job(output, params, stop, timeouts);
    // A stop abandons the scan; any other failure keeps the sheets that came whole.
    if (!done && done.error().kind() == ErrorKind::Cancelled) {
        output.discard();
        return std::unexpected<AppError>(std::move(done.error()));
    }
    // Previews are made even when the job failed, because the sheets before the failure are kept.
    PreviewedPages previewed = scanned_pages(output.pages());
    // The job's own failure outranks that of a preview: after a jam the user learns of the jam and
    // not of the half sheet it left.
    std::optional<AppError> failure = done ? std::move(previewed.failure) : std::move(done.error());
    // With no usable page left, the call fails and a folder made for it is removed. NoScannedPages
    // covers the case where neither the job nor a preview reported an error.
    if (previewed.pages.empty()) {
        output.discard();
        return std::unexpected<AppError>(failure.value_or(AppError::of(ErrorKind::NoScannedPages)));
    }
    // With three sheets of which the last cannot be decoded, the result has two pages and the
    // decoding error as its text.
    ScanRunResult result{path_text(folder), std::move(previewed.pages), std::nullopt};
    if (failure) result.error = std::move(*failure).take_text();
    return result;
}

}  // namespace velkora::scanning
