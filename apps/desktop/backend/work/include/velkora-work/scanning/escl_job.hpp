#pragma once
// The eSCL scan job: capabilities read again, the feeder's state, the job posted with its
// ScanSettings document, the pages fetched one by one from the job's NextDocument into the scan
// folder, and the platen job closed with DELETE.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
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

// The pages one call fetches at most, the NextDocument answers 503 waited for in a row, and the
// limits of the bodies read.
inline constexpr std::size_t kMaxPagesPerCall = 500;
inline constexpr int kMaxBusyWaits = 60;
inline constexpr std::uint64_t kStatusLimit = 10ull * 1024 * 1024;
inline constexpr std::uint64_t kPageLimit = 512ull * 1024 * 1024;

// "feeder" and "duplex" select the feeder (one side, both sides); anything else the platen.
InputSource source_kind(std::string_view source);

// The twelve lines of the job request's body.
std::string scan_settings_document(const InputCaps& input, const ScanParams& params);

// The job's address on the base's origin: the Location's path (the path of an absolute one),
// with a leading "/" and without trailing ones. None when the result would not name the base's
// host and port, or the Location is not plain visible ASCII.
std::optional<std::string> job_address(std::string_view base, std::string_view location);

// Sets a JPEG page's density to `dpi` dots per inch (300 from 65536 on): the JFIF segment in the
// first 64 bytes is changed in place, or one is inserted after the first two bytes.
void set_jpeg_density(std::string& head, std::uint32_t dpi);

// "jpg", "pdf" or "png" from the first bytes of a page.
std::string_view page_extension(std::string_view head);

// The job into `output`'s folder; the saved pages are added to `output` as they are placed, and
// stay there when the job fails after them. Only an answer 404 or 410 ends a feeder's pages; any
// other answer after a page fails with NextPageStatus, a lost connection with PageNotReceived.
// Errors: those of the capabilities, ScanSourceMissing, FeederEmpty, FeederJam, JobNotAccepted,
// ScannerBusy, JobRefused, NoJobAddress, PageNotReceived, PageStatus, NextPageStatus,
// NoScannedPages, System, Cancelled.
std::expected<void, AppError> run_escl_job(ScanOutput& output, const std::string& base, const ScanParams& params,
                                           std::stop_token stop, const ScanTimeouts& timeouts);

}  // namespace velkora::scanning
