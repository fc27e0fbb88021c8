#pragma once
// The scanner search: mDNS announcements of eSCL scanners and IPP printers, the remembered
// addresses and the hosts of the installed printers become candidates; each candidate's base
// addresses are tested over TCP and asked for their eSCL capabilities, at most 32 at once; the
// scanners that answer become the devices. Every problem becomes a report text for the log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-work/scanning/escl_capabilities.hpp"
#include "velkora-work/scanning/mdns_browser.hpp"

namespace velkora::scanning {

enum class CandidateKind : std::uint8_t { MdnsScanner = 0, MdnsPrinter = 1, Known = 2, SystemPrinter = 3 };

// "mDNS-сканер", "mDNS-принтер", "известный", "принтер системы".
std::string_view candidate_label(CandidateKind kind);

struct ScanCandidate {
    std::vector<std::string> urls;  // base addresses, tried in order
    std::string name;               // name hint for the capabilities (may be empty)
    CandidateKind kind = CandidateKind::Known;
};

struct ProbeOutcome {
    std::optional<ScannerCaps> found;
    CandidateKind kind = CandidateKind::Known;
    std::vector<std::string> logs;  // one per base address tried
};

struct DiscoveryResult {
    std::vector<ScanDevice> devices;
    std::vector<std::string> logs;
    std::vector<ScannerCaps> found;  // behind `devices`, same order
    bool known_silent = false;       // a remembered scanner stayed silent
};

inline constexpr std::string_view kKnownScannerSilentNote =
    "Знакомое МФУ сейчас не отвечает: оно выключено, спит глубоким сном или в другой сети.";

// The bounds of the mDNS phase and of the probes.
struct DiscoveryLimits {
    std::chrono::milliseconds overall{6000};
    std::chrono::milliseconds at_least{2500};
    std::chrono::milliseconds quiet{1500};
    std::size_t probes_at_once = 32;
};

// What the search reaches outside itself; the program's are the real ones, tests give their own.
struct DiscoveryServices {
    std::function<std::vector<std::string>(std::stop_token)> printer_hosts;
    std::function<ProbeOutcome(const ScanCandidate&, std::stop_token)> probe;
};
DiscoveryServices system_discovery_services();

// Removes from `urls` those already in `seen`, adds the rest to `seen`; true when any is left.
bool drop_known_hosts(std::set<std::string>& seen, std::vector<std::string>& urls);

// TCP test, then capabilities, for each base address in turn until one answers.
ProbeOutcome probe_endpoints(const ScanCandidate& candidate, std::stop_token stop);

// The whole search. Never fails; a stop ends each wait early.
DiscoveryResult discover_scanners(const std::vector<std::string>& known, std::stop_token stop,
                                  const DiscoveryServices& services = system_discovery_services(),
                                  const DiscoveryLimits& limits = {});

// The candidates in probe order: the mDNS entries by key, the remembered addresses, the printer
// hosts; sorted stably by kind and without repeated base addresses.
std::vector<ScanCandidate> build_candidates(const std::vector<MdnsServiceEntry>& mdns,
                                            const std::vector<std::string>& known,
                                            const std::vector<std::string>& printer_hosts);

}  // namespace velkora::scanning
