/*
 * Finds network scanners in two phases: it gathers addresses, then asks each whether an eSCL
 * scanner answers there. mDNS browsing runs on the calling thread while another lists the system's
 * printers; both lists are merged with the remembered addresses into candidates ordered by kind,
 * without repeated addresses. Several threads probe the candidates, and the answers are reduced to
 * distinct devices. The order of kinds decides which copy of an address or device survives, so it
 * has to hold through both steps. A source that fails adds no candidates, and the search goes on
 * with the others.
 */
#include "velkora-work/scanning/discovery.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "velkora-work/scanning/known_scanners.hpp"
#include "velkora-work/scanning/printer_hosts.hpp"

namespace velkora::scanning {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds since `start` with one decimal, as the report prints them.
std::string seconds_since(Clock::time_point start) {
    return fmt::format("{:.1f}", std::chrono::duration<float>(Clock::now() - start).count());
}

// The mDNS phase: resolutions are collected until the phase is quiet or its bound has passed.
std::vector<MdnsServiceEntry> mdns_entries(std::vector<std::string>& logs, const std::stop_token& stop,
                                           const DiscoveryLimits& limits) {
    auto collector = std::make_shared<MdnsCollector>();
    auto browser = MdnsBrowser::start({{"_uscan._tcp", "_uscan"}, {"_ipp._tcp", "_ipp"}}, collector);
    if (!browser) {
        logs.push_back("mDNS недоступен: " + mdns_error_text(browser.error()));
        return {};
    }
    const Clock::time_point t0 = Clock::now();
    Clock::time_point last = t0;
    std::map<std::string, MdnsServiceEntry> entries;
    for (;;) {
        // Worked out anew on each pass. With nothing found the phase may last for overall; after a
        // first entry it ends once quiet has passed since the last one, but not before at_least.
        // With limits of 5, 2 and 1 s for overall, at_least and quiet, a last entry at 2.5 s ends
        // it at 3.5 s, and one at 0.3 s ends it at 2 s.
        Clock::time_point deadline = t0 + limits.overall;
        if (!entries.empty()) deadline = std::min(deadline, std::max(t0 + limits.at_least, last + limits.quiet));
        if (Clock::now() >= deadline) break;
        auto service = collector->next(deadline, stop);
        if (!service) break;
        if (service->ipv4.empty()) continue;
        MdnsServiceEntry entry = mdns_service_entry(*service);
        std::string key = entry.key;
        // A service resolved again replaces its earlier entry and also restarts the quiet period.
        // The map sorts by key, so the resulting list does not depend on the order of the answers.
        entries.insert_or_assign(std::move(key), std::move(entry));
        last = Clock::now();
    }
    browser->reset();
    std::vector<MdnsServiceEntry> ordered;
    for (auto& [key, entry] : entries) ordered.push_back(std::move(entry));
    return ordered;
}

// Probes every candidate, at most `at_once` at a time; the outcomes in candidate order, none for
// a probe that failed unexpectedly. A thread that cannot start throws, after the others ended.
std::vector<std::optional<ProbeOutcome>> probe_all(const std::vector<ScanCandidate>& candidates,
                                                   const DiscoveryServices& services, std::size_t at_once,
                                                   const std::stop_token& stop) {
    std::vector<std::optional<ProbeOutcome>> outcomes(candidates.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add hands each index to one thread, so an outcome slot has a single writer and
        // needs no lock.
        for (std::size_t i; (i = next.fetch_add(1)) < candidates.size();) {
            // An exception leaving a thread's function would end the process; here it becomes an
            // empty slot, which discover_scanners skips.
            try {
                outcomes[i] = services.probe(candidates[i], stop);
            } catch (...) {
                outcomes[i].reset();
            }
        }
    };
    std::vector<std::jthread> threads;
    // One thread at least, even for a limit of 0, and no more than there are candidates: a limit
    // of 8 with 3 candidates starts 3, and an empty list starts none.
    const std::size_t count = std::min(std::max<std::size_t>(at_once, 1), candidates.size());
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(work);
    threads.clear();  // joins
    return outcomes;
}

std::vector<std::string> printer_hosts_of(std::future<std::vector<std::string>>& query) {
    try {
        return query.get();
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string_view candidate_label(CandidateKind kind) {
    switch (kind) {
        case CandidateKind::MdnsScanner: return "mDNS-сканер";
        case CandidateKind::MdnsPrinter: return "mDNS-принтер";
        case CandidateKind::Known: return "известный";
        case CandidateKind::SystemPrinter: return "принтер системы";
    }
    return "";
}

DiscoveryServices system_discovery_services() {
    return {[](std::stop_token stop) { return list_printer_hosts(std::move(stop)); },
            [](const ScanCandidate& candidate, std::stop_token stop) {
                return probe_endpoints(candidate, std::move(stop));
            }};
}

// The set is shared between calls, so an address belongs to the first candidate that names it.
// With A already seen, the list A, B, B becomes B. False means that no address is left and the
// candidate can go.
bool drop_known_hosts(std::set<std::string>& seen, std::vector<std::string>& urls) {
    std::vector<std::string> kept;
    for (std::string& url : urls) {
        if (seen.insert(url).second) kept.push_back(std::move(url));
    }
    urls = std::move(kept);
    return !urls.empty();
}

// Tries the addresses in order and stops at the first that delivers capabilities. The connection
// test spares a dead address the capabilities request. If none answers, found stays empty and the
// logs hold a reason for each.
ProbeOutcome probe_endpoints(const ScanCandidate& candidate, std::stop_token stop) {
    const Clock::time_point start = Clock::now();
    ProbeOutcome outcome;
    outcome.kind = candidate.kind;
    for (const std::string& url : candidate.urls) {
        if (!probe_tcp_endpoint(url, stop)) {
            outcome.logs.push_back(url + " — нет связи");
            continue;
        }
        auto caps = fetch_scanner_capabilities(url, candidate.name, stop);
        if (caps) {
            outcome.logs.push_back(fmt::format("{} — {} ({} с)", url, caps->name, seconds_since(start)));
            outcome.found = std::move(*caps);
            return outcome;
        }
        outcome.logs.push_back(fmt::format("{} — {}", url, caps.error().text()));
    }
    return outcome;
}

std::vector<ScanCandidate> build_candidates(const std::vector<MdnsServiceEntry>& mdns,
                                            const std::vector<std::string>& known,
                                            const std::vector<std::string>& printer_hosts) {
    std::vector<ScanCandidate> candidates;
    for (const MdnsServiceEntry& entry : mdns)
        candidates.push_back(
            {{entry.url}, entry.name, entry.tag == "_uscan" ? CandidateKind::MdnsScanner : CandidateKind::MdnsPrinter});
    for (const std::string& base : known) candidates.push_back({{base}, "", CandidateKind::Known});
    for (const std::string& host : printer_hosts)
        candidates.push_back({escl_base_urls(host), host, CandidateKind::SystemPrinter});
    // Sorted before repeated addresses are removed, so that the lower kind keeps a shared one: a
    // remembered address that mDNS announced as well is probed once, as the mDNS candidate.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScanCandidate& a, const ScanCandidate& b) { return a.kind < b.kind; });
    std::set<std::string> seen;
    std::erase_if(candidates, [&seen](ScanCandidate& candidate) { return !drop_known_hosts(seen, candidate.urls); });
    return candidates;
}

DiscoveryResult discover_scanners(const std::vector<std::string>& known, std::stop_token stop,
                                  const DiscoveryServices& services, const DiscoveryLimits& limits) {
    const Clock::time_point start = Clock::now();
    DiscoveryResult result;
    auto printer_query = std::async(std::launch::async, services.printer_hosts, stop);
    const std::vector<MdnsServiceEntry> mdns = mdns_entries(result.logs, stop, limits);
    const std::vector<ScanCandidate> candidates = build_candidates(mdns, known, printer_hosts_of(printer_query));

    // Indexed by the value of CandidateKind, in the order the log line names the kinds; a new kind
    // needs a larger array and a place in that line.
    std::size_t counts[4] = {};
    for (const ScanCandidate& candidate : candidates) ++counts[static_cast<std::size_t>(candidate.kind)];
    result.logs.push_back(
        fmt::format("сканеры: поиск {} с; mDNS-сканеров {}, mDNS-принтеров {}, известных {}, принтеров системы {}",
                    seconds_since(start), counts[0], counts[1], counts[2], counts[3]));

    std::vector<std::pair<CandidateKind, ScannerCaps>> found;
    for (auto& outcome : probe_all(candidates, services, limits.probes_at_once, stop)) {
        if (!outcome) continue;
        for (const std::string& text : outcome->logs)
            result.logs.push_back(fmt::format("  {}: {}", candidate_label(outcome->kind), text));
        if (outcome->found) {
            found.emplace_back(outcome->kind, std::move(*outcome->found));
        } else if (outcome->kind == CandidateKind::Known) {
            result.known_silent = true;
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [kind, caps] : found) {
        // The first in kind order wins. Empty UUIDs are not compared, or scanners without one
        // would count as the same device.
        const bool repeated = std::any_of(result.found.begin(), result.found.end(), [&caps](const ScannerCaps& kept) {
            return kept.base == caps.base || (!caps.uuid.empty() && kept.uuid == caps.uuid);
        });
        if (repeated) continue;
        // Has to read caps before the next line moves it away. Both lists grow together, so an
        // index means the same scanner in each.
        result.devices.push_back(scan_device_from_caps(caps));
        result.found.push_back(std::move(caps));
    }
    result.logs.push_back(fmt::format("сканеры: найдено {} за {} с", result.devices.size(), seconds_since(start)));
    return result;
}

}  // namespace velkora::scanning
