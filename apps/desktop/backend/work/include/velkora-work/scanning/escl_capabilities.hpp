#pragma once
// A network scanner's eSCL capabilities: the candidate base addresses of a typed or found host,
// the capabilities document read over HTTP into one record per input source, and the scanner
// record the interface lists.
//
// fetch_scanner_capabilities blocks on the network (a probe thread of the search or a scan job,
// never the window thread); everything else is pure. Nothing is shared or cached.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora::scanning {

enum class InputSource : std::uint8_t { Platen = 0, Feeder = 1, Duplex = 2 };

struct InputCaps {
    std::vector<std::string> color_modes;    // as the scanner spells them, unique, first seen first
    std::vector<std::uint32_t> resolutions;  // dots per inch, unique, ascending
    std::vector<std::string> formats;        // MIME types, unique, first seen first
    std::uint32_t max_width = 2480;          // three-hundredths of an inch
    std::uint32_t max_height = 3508;
    InputSource source = InputSource::Platen;
};

struct ScannerCaps {
    std::string base;               // the base address asked, as given
    std::string name;               // make and model, or the fallback name
    std::string uuid;               // lower case; empty when the scanner reports none
    std::vector<InputCaps> inputs;  // in document order, never empty
};

// The time-out and body limit of one capabilities request.
inline constexpr std::chrono::milliseconds kCapabilitiesTimeout{25'000};
inline constexpr std::uint64_t kCapabilitiesLimit = 10ull * 1024 * 1024;

// The eSCL base addresses to try for an address as typed or found: a whole eSCL address gives
// itself, a host with a port one address, a bare host three (ports 80, 631, 8080). Blanks around
// it, leading "http://" and trailing "/" are removed first; nothing left gives none.
std::vector<std::string> escl_base_urls(std::string_view address);

// Reads a capabilities document. Errors: ScannerNotXml (also for a document type declaration),
// ScannerNoSources.
std::expected<ScannerCaps, AppError> parse_scanner_capabilities(std::string_view xml, std::string_view base,
                                                                std::string_view fallback_name);

// GETs "{base}/ScannerCapabilities" and reads it. Errors: ScannerSilent (no answer, with the
// client's text), ScannerStatus (not 200), ScannerReply (a body over 10 MiB or not UTF-8, the
// client's text alone), Cancelled (stopped), and those of parse_scanner_capabilities.
std::expected<ScannerCaps, AppError> fetch_scanner_capabilities(const std::string& base, std::string_view fallback_name,
                                                                std::stop_token stop);

// One colour mode, one source and one scanner as the interface receives them.
struct ScanMode {
    std::string id;
    std::string label;
};
struct ScanSource {
    std::string id;
    std::string label;
    bool feeder = false;
    std::vector<ScanMode> modes;
    std::vector<std::uint32_t> resolutions;
};
struct ScanDevice {
    std::string id;  // "escl:" + base, or "sane:" + a SANE device name
    std::string name;
    std::string via;
    std::vector<ScanSource> sources;
};

inline constexpr std::string_view kNetworkVia = "по сети";

// The keys of the three records, in wire order.
inline constexpr std::array<std::string_view, 2> kScanModeKeys{"id", "label"};
inline constexpr std::array<std::string_view, 5> kScanSourceKeys{"id", "label", "feeder", "modes", "resolutions"};
inline constexpr std::array<std::string_view, 4> kScanDeviceKeys{"id", "name", "via", "sources"};

// "Стекло", "Автоподатчик", "Податчик, две стороны" or the id itself, from the id in lower case.
std::string source_label(std::string_view id);
// "Цветной", "Оттенки серого", "Чёрно-белый" for the eSCL and SANE names, else the value itself.
std::string mode_label(std::string_view mode);
std::string_view source_id(InputSource source);

ScanDevice scan_device_from_caps(const ScannerCaps& caps);

// {"id", "name", "via", "sources": [{"id", "label", "feeder", "modes": [{"id", "label"}],
// "resolutions"}]}, keys in that order.
Json scan_device_json(const ScanDevice& device);

}  // namespace velkora::scanning
