/*
 * Works out which hosts on the network have a printer, as candidates for the scanner search. CUPS
 * is asked for the device addresses of its printers on a separate thread, each address is reduced
 * to a bare host, and the hosts are sorted and freed of duplicates. Problems with CUPS, a time-out
 * or a stop all end in an empty list, not in an error.
 */
#include "velkora-work/scanning/printer_hosts.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "velkora-dynlib/cups.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora::scanning {
namespace {

bool known_scheme(std::string_view scheme) {
    constexpr std::array<std::string_view, 6> schemes = {"ipp", "lpd", "ipps", "http", "https", "socket"};
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// What one query hands back to the caller, who may have stopped waiting.
struct QueryResult {
    std::mutex lock;
    std::condition_variable_any done;
    std::optional<std::vector<std::string>> uris;
};

// No printers when libcups cannot be loaded: the search goes on with what mDNS finds.
std::vector<std::string> query_cups() {
    const auto& cups = dynlib::cups_library();
    if (!cups) return {};
    cups_dest_t* dests = nullptr;
    const int count = cups->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) {
        const char* uri = cups->cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        // The pointer refers to memory inside dests, so the text is copied before cupsFreeDests
        // below.
        if (uri != nullptr) uris.emplace_back(uri);
    }
    cups->cupsFreeDests(count, dests);
    return uris;
}

}  // namespace

// Strips an address from the outside in: "user@printer:631/ipp" loses its path, then the user,
// then the port, and leaves "printer". An empty string means that there is no host worth asking.
std::string printer_host(std::string_view address) {
    std::string_view line = trim_blanks(address);
    std::string_view rest = line;
    if (const std::size_t mark = line.find("://"); mark != std::string_view::npos) {
        // Other schemes, such as usb, name no network host. An address without any scheme is taken
        // as a host.
        if (!known_scheme(line.substr(0, mark))) return {};
        rest = line.substr(mark + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        // The port's colon cannot be searched for here, since a bracketed IPv6 address has colons
        // of its own. Such a host is then turned down by the test below.
        host = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    host = trim_blanks(host);
    // Drops IPv6 and percent-encoded names, DNS-SD service names, which are not host names, and
    // this computer itself.
    if (host.empty() || host.find_first_of("%:") != std::string_view::npos ||
        host.find("._tcp") != std::string_view::npos || host == "localhost" || host.starts_with("127."))
        return {};
    return std::string(host);
}

std::vector<std::string> printer_hosts(const std::vector<std::string>& addresses) {
    std::vector<std::string> hosts;
    for (const std::string& address : addresses) {
        if (std::string host = printer_host(address); !host.empty()) hosts.push_back(std::move(host));
    }
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

// The CUPS call cannot be interrupted, so it runs on a detached thread and the caller waits no
// longer than kPrinterQueryTimeout or until a stop. A result that comes later is dropped with the
// shared state.
std::vector<std::string> printer_device_uris(std::stop_token stop) {
    auto result = std::make_shared<QueryResult>();
    try {
        std::thread([result] {
            std::vector<std::string> uris;
            try {
                uris = query_cups();
            } catch (...) {
            }
            std::lock_guard guard(result->lock);
            result->uris = std::move(uris);
            result->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock guard(result->lock);
    result->done.wait_for(guard, stop, kPrinterQueryTimeout, [&result] { return result->uris.has_value(); });
    return result->uris.value_or(std::vector<std::string>{});
}

std::vector<std::string> list_printer_hosts(std::stop_token stop) {
    return printer_hosts(printer_device_uris(std::move(stop)));
}

}  // namespace velkora::scanning
