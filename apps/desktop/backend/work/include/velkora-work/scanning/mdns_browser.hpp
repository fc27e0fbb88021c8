#pragma once
// The mDNS/DNS-SD browse of the scanner search over the Avahi daemon: services of the given
// types are resolved to an IPv4 address, a port and their TXT records, and handed to a
// collector that the search waits on.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::scanning {

// One resolved service.
struct MdnsService {
    std::string tag;        // the tag of its browse ("_uscan", "_ipp")
    std::string full_name;  // "<instance>.<type>.<domain>", e.g. "Сканер._uscan._tcp.local"
    std::string ipv4;       // dotted decimal
    std::uint16_t port = 0;
    // TXT records by key in lower case; a key without "=" holds none.
    std::map<std::string, std::optional<std::string>> txt;
};

// The resolutions of every browse of one search, in arrival order.
class MdnsCollector {
public:
    void push(MdnsService service);
    // The next resolution, waiting until `deadline`; none at the deadline or a stop.
    std::optional<MdnsService> next(std::chrono::steady_clock::time_point deadline, std::stop_token stop);

private:
    std::mutex lock_;
    std::condition_variable_any arrived_;
    std::deque<MdnsService> services_;
};

// The browses of one search. Destroying it ends them and waits for Avahi's own thread.
// The error of a browse whose Avahi library could not be loaded (Avahi's own codes are negative).
inline constexpr int kMdnsLibraryMissing = 1;

class MdnsBrowser {
public:
    struct Browse {
        std::string type;  // "_uscan._tcp"
        std::string tag;   // "_uscan"
    };
    // Connects to the daemon and starts each browse (one that cannot start is left out).
    // Error: Avahi's error code, or kMdnsLibraryMissing; mdns_error_text tells either.
    static std::expected<std::unique_ptr<MdnsBrowser>, int> start(const std::vector<Browse>& browses,
                                                                  std::shared_ptr<MdnsCollector> collector);
    ~MdnsBrowser();
    MdnsBrowser(const MdnsBrowser&) = delete;
    MdnsBrowser& operator=(const MdnsBrowser&) = delete;

    struct State;

private:
    explicit MdnsBrowser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// What the search keeps of a resolved service.
struct MdnsServiceEntry {
    std::string key;   // tag followed by the full name
    std::string name;  // the name hint (may be empty)
    std::string url;   // the eSCL base address
    std::string tag;
};

// The base address is "http://{ipv4}:{port}/{path}": for "_uscan" the TXT "rs" without leading
// and trailing "/" ("eSCL" without "rs", empty for an "rs" without a value), for "_ipp" always
// "eSCL". The name is the TXT "ty", else the full name up to its first "._" (empty for a "ty"
// without a value).
// Avahi's text of its error code ("Daemon not running"), or why its library did not load.
std::string mdns_error_text(int error);

MdnsServiceEntry mdns_service_entry(const MdnsService& service);

}  // namespace velkora::scanning
