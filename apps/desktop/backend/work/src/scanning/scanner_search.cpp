/*
 * Finds scanners in two ways: a search that joins the result of discover_scanners with the SANE
 * devices, and a check of one given address. Both store what they found through
 * save_known_scanners, and the search loads that store again as input for its discovery. Failing
 * to store is only logged, so the caller still gets its devices.
 */
#include "velkora-work/scanning/scanner_search.hpp"

#include <fmt/format.h>

#include "velkora-work/scanning/known_scanners.hpp"
#include "velkora-work/scanning/sane.hpp"

namespace velkora::scanning {

Json scan_device_list_json(const ScanDeviceList& list) {
    Json devices = Json::array();
    for (const ScanDevice& device : list.devices) devices.push_back(scan_device_json(device));
    Json out = Json::object();
    out["devices"] = std::move(devices);
    // The member is written as null when there is no note, so readers can count on it being
    // present.
    out["note"] = list.note ? Json(*list.note) : Json(nullptr);
    return out;
}

ScanDeviceList scan_devices_task(const std::filesystem::path& config_dir, const LogSink& log, std::stop_token stop,
                                 const DiscoveryServices& services) {
    DiscoveryResult result = discover_scanners(load_known_scanners(config_dir), stop, services);
    for (const std::string& text : result.logs) log_line(log, text);
    if (auto saved = save_known_scanners(config_dir, result.found); !saved)
        log_line(log, fmt::format("сканеры: не запомнены: {}", saved.error().text()));
    ScanDeviceList list{std::move(result.devices), std::nullopt};
    for (ScanDevice& device : list_sane_devices(stop)) list.devices.push_back(std::move(device));
    // The note is for an empty list only: one SANE device is enough to leave it out, even if a
    // known scanner kept silent.
    if (list.devices.empty() && result.known_silent) list.note = std::string(kKnownScannerSilentNote);
    return list;
}

std::expected<ScannerCaps, AppError> probe_scanner_address(const std::string& address, std::stop_token stop) {
    // This text is what the caller sees when the address yields no candidate URL; later failures
    // overwrite it, so the last one is reported.
    std::string last = AppError::of(ErrorKind::ScanAddressEmpty).text();
    for (const std::string& candidate : escl_base_urls(address)) {
        if (stop.stop_requested()) return std::unexpected(AppError::of(ErrorKind::Cancelled));
        if (!probe_tcp_endpoint(candidate, stop)) {
            last = AppError::of(ErrorKind::ScanNoConnection, candidate).text();
            continue;
        }
        auto caps = fetch_scanner_capabilities(candidate, address, stop);
        if (caps) return caps;
        if (caps.error().kind() == ErrorKind::Cancelled) return std::unexpected(std::move(caps.error()));
        last = caps.error().text();
    }
    // A stop also makes probe_tcp_endpoint return false, so cancellation is checked again here
    // before the address is blamed.
    if (stop.stop_requested()) return std::unexpected(AppError::of(ErrorKind::Cancelled));
    return std::unexpected(AppError::of(ErrorKind::ScanAddressFailed, address, last));
}

std::expected<ScanDevice, AppError> scan_add_address_task(const std::string& address,
                                                          const std::filesystem::path& config_dir, const LogSink& log,
                                                          std::stop_token stop) {
    auto caps = probe_scanner_address(address, stop);
    if (!caps) {
        // A cancelled check is passed on without a log line.
        if (caps.error().kind() != ErrorKind::Cancelled)
            log_line(log, fmt::format("сканеры: по адресу: {}", caps.error().text()));
        return std::unexpected(std::move(caps.error()));
    }
    log_line(log, fmt::format("сканеры: по адресу {} — {}", caps->base, caps->name));
    if (auto saved = save_known_scanners(config_dir, {*caps}); !saved)
        log_line(log, fmt::format("сканеры: не запомнены: {}", saved.error().text()));
    return scan_device_from_caps(*caps);
}

}  // namespace velkora::scanning
