#pragma once
// Scanners reached through SANE's scanimage: the devices it lists with their sources, colour
// modes and resolutions, and scans of one page or of a feeder batch into a scan folder.
// scanimage is found on PATH and runs in a process group of its own, killed at its time-out or
// at a stop.

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/scanning/escl_capabilities.hpp"
#include "velkora-work/scanning/scan_folder.hpp"
#include "velkora-work/scanning/scan_params.hpp"
#include "velkora-work/scanning/scan_run.hpp"

namespace velkora::scanning {

inline constexpr std::string_view kSaneVia = "SANE";
inline constexpr std::chrono::milliseconds kSaneListTimeout{10'000};
inline constexpr std::chrono::milliseconds kSaneOptionsTimeout{5'000};

// SaneFailed ("Сканер: {}") with the first line of scanimage's error output that begins with
// "scanimage:" (its own messages; a batch prints progress lines before them), else the first
// that is not blank, trimmed; SaneNoImage when there is none.
AppError scanner_reply_error(std::string_view error_output);

// True for a source that scans a batch: "adf", "feeder" or "duplex" in it, in any case.
bool is_batch_source(std::string_view source);

// One line "name|vendor|model" of `scanimage -f "%d|%v|%m%n"`.
struct SaneListing {
    std::string name;
    std::string label;  // vendor and model
};
// The listed devices, without those that sane-airscan and sane-escl make of eSCL scanners, which
// the search finds itself.
std::vector<SaneListing> parse_sane_listing(std::string_view output);

// The device record from `scanimage -d NAME -A`: its --source values as sources, its --mode
// values as modes, its --resolution list (or the usual ones within its range) as resolutions.
ScanDevice sane_device_from_options(const SaneListing& listing, std::string_view options);

// The SANE devices of this machine, each read with -A (5 s per device, all at once); empty
// when scanimage is missing or the listing fails or takes more than 10 s.
std::vector<ScanDevice> list_sane_devices(std::stop_token stop);

// The SANE branch of a scan job: one page from scanimage's output, or a feeder batch written by
// scanimage into the folder. Errors: ScanimageMissing, SaneFailed, SaneNoImage, ScannerTimedOut,
// Cancelled, System.
std::expected<void, AppError> run_sane_job(ScanOutput& output, std::string_view device, const ScanParams& params,
                                           std::stop_token stop, const ScanTimeouts& timeouts);

}  // namespace velkora::scanning
