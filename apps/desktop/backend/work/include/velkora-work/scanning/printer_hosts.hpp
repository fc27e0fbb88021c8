#pragma once
// The hosts of the printers installed in the system: the device addresses of the CUPS
// destinations, each reduced to its host, as candidates of the scanner search (a printer that
// scans often speaks eSCL on the same host).

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::scanning {

// The bound of the whole CUPS query.
inline constexpr std::chrono::milliseconds kPrinterQueryTimeout{5000};

// The host of one printer address ("ipp://host:631/…", "socket://10.0.0.5", a bare "10.0.0.5:9100");
// empty for an address of another scheme, a local or link-local host, an IPv6 literal, a DNS-SD
// service name.
std::string printer_host(std::string_view address);

// The hosts of the addresses, sorted by their bytes, each once.
std::vector<std::string> printer_hosts(const std::vector<std::string>& addresses);

// The "device-uri" of every CUPS destination (cupsGetDests2 on the default server). The query
// runs on a thread of its own; after 5 s, or at a stop, the answer is empty and the thread is
// left to end by itself.
std::vector<std::string> printer_device_uris(std::stop_token stop = {});

// printer_hosts of printer_device_uris.
std::vector<std::string> list_printer_hosts(std::stop_token stop = {});

}  // namespace velkora::scanning
