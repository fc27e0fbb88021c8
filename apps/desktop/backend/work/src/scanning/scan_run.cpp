// scan_run's work: the folder, the device's job, the previews.

#include "velkora/scanning/scan_run.hpp"

#include "velkora/files.hpp"
#include "velkora/scanning/escl_job.hpp"
#include "velkora/scanning/sane.hpp"
#include "velkora/scanning/scan_folder.hpp"
#include "velkora/text.hpp"

namespace velkora::scanning {
namespace {

namespace fs = std::filesystem;
using Error = std::unexpected<AppError>;

std::expected<void, AppError> run_device_job(ScanOutput& output, const ScanParams& params, const std::stop_token& stop,
                                             const ScanTimeouts& timeouts) {
    const std::string_view device = params.device;
    if (device.size() < 5) return Error(AppError::of(ErrorKind::UnknownScanner));
    if (device.starts_with("sane:")) return run_sane_job(output, device.substr(5), params, stop, timeouts);
    if (device.starts_with("escl:")) return run_escl_job(output, std::string(device.substr(5)), params, stop, timeouts);
    return Error(AppError::of(ErrorKind::UnknownScanner));
}

std::expected<ScannedPage, AppError> scanned_page(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return Error(AppError::of(ErrorKind::System, bytes.error().message()));
    ScannedPage page{path_text(path), ""};
    if (lower_case_extension(path) == "pdf") return page;
    auto thumb = page_preview(*bytes);
    if (!thumb) return Error(std::move(thumb.error()));
    page.thumb = std::move(*thumb);
    return page;
}

std::expected<std::vector<ScannedPage>, AppError> scanned_pages(const std::vector<fs::path>& paths) {
    std::vector<ScannedPage> pages;
    for (const fs::path& path : paths) {
        auto page = scanned_page(path);
        if (!page) return Error(std::move(page.error()));
        pages.push_back(std::move(*page));
    }
    return pages;
}

}  // namespace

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
    return out;
}

std::expected<ScanRunResult, AppError> scan_run_task(const ScanParams& params, const std::optional<std::string>& dir,
                                                     std::stop_token stop, const ScanTimeouts& timeouts) {
    fs::path folder;
    if (dir) {
        folder = fs::path(*dir);
        if (!is_scan_folder(folder)) return Error(AppError::of(ErrorKind::BadScanFolder, *dir));
    } else {
        auto made = create_scan_folder();
        if (!made) return Error(std::move(made.error()));
        folder = std::move(*made);
    }
    ScanOutput output(folder, !dir);
    auto done = run_device_job(output, params, stop, timeouts);
    if (!done) {
        output.discard();
        return Error(std::move(done.error()));
    }
    auto pages = scanned_pages(output.pages());
    if (!pages) {
        output.discard();
        return Error(std::move(pages.error()));
    }
    return ScanRunResult{path_text(folder), std::move(*pages)};
}

}  // namespace velkora::scanning
