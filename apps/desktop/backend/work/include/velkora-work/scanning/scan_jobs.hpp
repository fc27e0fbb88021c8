#pragma once
// The three scanner commands that wait on scanners, each run as a job of the Scanning area while
// the caller's thread waits for its answer, so that quitting stops them instead of waiting for a
// scanner: the search, a scanner by the address the user typed, and a scan. A job that cannot
// start, or whose body fails, answers ScanTaskFailed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/scanning/scan_params.hpp"

namespace velkora {

class Shell;
struct WorkServices;

namespace scanning {

// scan_devices_task as a job: {"devices", "note"}.
std::expected<Json, AppError> find_scanners(WorkServices& work, Shell& shell, std::filesystem::path config_dir);

// scan_add_address_task as a job: the device's record.
std::expected<Json, AppError> add_scanner_address(WorkServices& work, Shell& shell, std::string address,
                                                  std::filesystem::path config_dir);

// scan_run_task as a job: {"dir", "pages"}.
std::expected<Json, AppError> run_scan(WorkServices& work, Shell& shell, ScanParams params,
                                       std::optional<std::string> dir);

}  // namespace scanning
}  // namespace velkora
