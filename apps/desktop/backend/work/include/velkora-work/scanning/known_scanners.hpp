#pragma once
// The scanners that answered once, remembered in "scanners.json" in the configuration folder so
// that the next search asks them again, and the quick TCP test every probe makes before its
// HTTP request.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-work/scanning/escl_capabilities.hpp"

namespace velkora::scanning {

inline constexpr std::string_view kKnownScannersFile = "scanners.json";
inline constexpr std::size_t kMaxKnownScanners = 8;
inline constexpr std::chrono::milliseconds kTcpProbeTimeout{2000};

// The remembered base addresses in file order; empty when the file is missing, unreadable or
// not a JSON array of strings.
std::vector<std::string> load_known_scanners(const std::filesystem::path& config_dir);

// Puts the base addresses of `found` first, then the earlier entries not among them, keeps 8 and
// writes the file through the safe writer (an empty list writes nothing). Loading, merging and
// writing run under one lock of the process, so two searches never lose each other's entries.
// Error: the safe writer's, or System with the system's text when the folder cannot be made.
std::expected<void, AppError> save_known_scanners(const std::filesystem::path& config_dir,
                                                  const std::vector<ScannerCaps>& found);

// The file's text: the array with an indent of two blanks, no line feed at the end.
std::string known_scanners_text(const std::vector<std::string>& bases);

// True when a TCP connection to the IPv4 endpoint of an "http://" address (port 80 when it names
// none) opens within 2 s; false for anything else (https, IPv6, a name that does not resolve).
// A stop ends the wait with false.
bool probe_tcp_endpoint(std::string_view base, std::stop_token stop = {});

}  // namespace velkora::scanning
