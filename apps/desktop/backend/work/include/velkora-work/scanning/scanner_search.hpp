#pragma once
// The bodies of the scanner commands that search: the whole search with its report in the log
// and the remembered addresses, and a scanner added by the address the user typed. Both run on
// a job thread and block on the network; a stop ends their waits.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-work/scanning/discovery.hpp"
#include "velkora-work/scanning/escl_capabilities.hpp"

namespace velkora::scanning {

struct ScanDeviceList {
    std::vector<ScanDevice> devices;
    std::optional<std::string> note;
};

inline constexpr std::array<std::string_view, 2> kScanDeviceListKeys{"devices", "note"};

// {"devices": [...], "note": text or null}.
Json scan_device_list_json(const ScanDeviceList& list);

// The eSCL search from the remembered addresses, its report written to the log in one batch,
// the answering scanners remembered; then the SANE devices of the machine. The note is given
// when no device answered and a remembered scanner stayed silent.
ScanDeviceList scan_devices_task(const std::filesystem::path& config_dir, const LogSink& log, std::stop_token stop,
                                 const DiscoveryServices& services = system_discovery_services());

// The capabilities of the first base address of the typed address that answers. Error:
// ScanAddressFailed ("По адресу «{}» сканер не ответил по eSCL: {}") with the address as typed
// and the last candidate's error, or Cancelled.
std::expected<ScannerCaps, AppError> probe_scanner_address(const std::string& address, std::stop_token stop);

// probe_scanner_address, logged, and the answering base address remembered.
std::expected<ScanDevice, AppError> scan_add_address_task(const std::string& address,
                                                          const std::filesystem::path& config_dir, const LogSink& log,
                                                          std::stop_token stop);

}  // namespace velkora::scanning
