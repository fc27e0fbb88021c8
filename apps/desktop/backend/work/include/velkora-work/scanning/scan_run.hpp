#pragma once
// One scan: a scan folder is made (or one given by the interface is reused), the device's job
// saves one file per page into it (eSCL over HTTP, or SANE's scanimage), and the answer carries
// each page file with a small PNG preview. Runs on a job thread; takes no lock of the state.
// A scan that fails after some whole sheets keeps them and answers them with the failure's text;
// a sheet cut short is removed. A scan that fails before any whole sheet, or is stopped, removes
// what it wrote, and the folder when it made it and left it empty.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/scanning/scan_params.hpp"

namespace velkora::scanning {

// The time-outs of one job; tests shorten them.
struct ScanTimeouts {
    std::chrono::milliseconds request{8000};            // capabilities aside, every eSCL request
    std::chrono::milliseconds page{180'000};            // one NextDocument, the scanner scanning meanwhile
    std::chrono::milliseconds busy_wait{1000};          // between two answers 503 to NextDocument
    std::chrono::milliseconds sane_page{10 * 60'000};   // scanimage for one page
    std::chrono::milliseconds sane_batch{60 * 60'000};  // scanimage for a feeder batch
};

struct ScannedPage {
    std::string path;
    std::string thumb;  // "data:image/png;base64,…", or "" for a page delivered as PDF
};

struct ScanRunResult {
    std::string dir;
    std::vector<ScannedPage> pages;
    std::optional<std::string> error;  // the failure that ended the scan after these pages
};

inline constexpr std::array<std::string_view, 3> kScanRunResultKeys{"dir", "pages", "error"};
inline constexpr std::array<std::string_view, 2> kScannedPageKeys{"path", "thumb"};

// {"dir", "pages": [{"path", "thumb"}], "error": text or null}.
Json scan_run_json(const ScanRunResult& result);

// The whole scan_run: the device's job ("escl:…" or "sane:…", else UnknownScanner) into the
// folder, then the previews. `dir`, when given, must be a scan folder (is_scan_folder), else
// BadScanFolder.
std::expected<ScanRunResult, AppError> scan_run_task(const ScanParams& params, const std::optional<std::string>& dir,
                                                     std::stop_token stop, const ScanTimeouts& timeouts = {});

// The preview of a page picture fitted into 160 × 320 (area averaging when it shrinks), as a PNG
// data URL. Error: ScanUnreadable with the decoder's text, or the encoder's text.
std::expected<std::string, AppError> page_preview(std::string_view bytes);

struct PreviewSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The size that fits w × h into 160 × 320 keeping the proportions (each side at least 1).
PreviewSize preview_size(std::uint32_t width, std::uint32_t height);

}  // namespace velkora::scanning
