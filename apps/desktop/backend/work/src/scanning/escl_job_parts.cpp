// The pieces of an eSCL job that are plain computations: the ScanSettings document, the job's
// address, the page's extension and its JPEG density.

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>

#include "velkora-dynlib/curl_url.hpp"
#include "velkora-work/scanning/escl_job.hpp"

namespace velkora::scanning {
namespace {

// A4 in three-hundredths of an inch, the unit the scan region declares: 210 mm / 25.4 × 300 is
// about 2480, and 297 mm gives 3508. The numbers do not depend on the requested resolution.
constexpr std::uint32_t kA4Width = 2480;
constexpr std::uint32_t kA4Height = 3508;

// Covers only the characters that matter in element text, so "a&b" becomes "a&amp;b". Quotes pass
// through unchanged, which makes the result unfit for an attribute value.
std::string escaped_mode(std::string_view mode) {
    std::string out;
    for (const char c : mode) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// JPEG wins whenever the input lists it, and also when the input lists no formats at all. PDF is
// asked for only when a non-empty list lacks the exact string "image/jpeg".
std::string_view document_format(const InputCaps& input) {
    const bool jpeg = input.formats.empty() ||
                      std::find(input.formats.begin(), input.formats.end(), "image/jpeg") != input.formats.end();
    return jpeg ? "image/jpeg" : "application/pdf";
}

// Bytes from 0x80 up fail whether char is signed (they are negative, below the space) or unsigned
// (they are above 0x7f). Empty text fails too.
bool plain_visible_ascii(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The host and port of an address as libcurl reads it (the scheme's port when it names none).
std::optional<std::pair<std::string, std::string>> host_and_port(const std::string& address) {
    const auto url = dynlib::CurlUrl::parse(address);
    if (!url) return std::nullopt;
    auto host = url->part(CURLUPART_HOST);
    if (!host) return std::nullopt;
    // With the default port filled in, an address that names port 80 and one that leaves it out
    // compare equal under http.
    return std::pair{std::move(*host), url->part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("")};
}

// Writes big-endian, as JPEG stores its numbers: 300 is 0x012C, so the bytes are 01 and 2C. The
// caller must make sure that at + 1 lies inside head.
void put_density(std::string& head, std::size_t at, std::uint16_t dpi) {
    head[at] = static_cast<char>(dpi >> 8);
    head[at + 1] = static_cast<char>(dpi & 0xff);
}

}  // namespace

InputSource source_kind(std::string_view source) {
    if (source == "feeder") return InputSource::Feeder;
    if (source == "duplex") return InputSource::Duplex;
    return InputSource::Platen;
}

// The region starts at the origin and is cut to the smaller of A4 and the input's own maximum,
// side by side. Duplex is not an input source of its own in the document: it is sent as "Feeder"
// with an extra Duplex element. One resolution serves both axes, and the chosen format goes out in
// both format elements.
std::string scan_settings_document(const InputCaps& input, const ScanParams& params) {
    const std::string_view format = document_format(input);
    const std::array<std::string, 12> lines = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<scan:ScanSettings xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">)",
        "<pwg:Version>2.63</pwg:Version>",
        "<scan:Intent>Document</scan:Intent>",
        fmt::format("<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches"
                    "</pwg:ContentRegionUnits><pwg:XOffset>0</pwg:XOffset><pwg:YOffset>0</pwg:YOffset><pwg:Width>{}"
                    "</pwg:Width><pwg:Height>{}</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>",
                    std::min(input.max_width, kA4Width), std::min(input.max_height, kA4Height)),
        fmt::format("<pwg:InputSource>{}</pwg:InputSource>{}",
                    input.source == InputSource::Platen ? "Platen" : "Feeder",
                    input.source == InputSource::Duplex ? "<scan:Duplex>true</scan:Duplex>" : ""),
        fmt::format("<scan:ColorMode>{}</scan:ColorMode>", escaped_mode(params.mode)),
        fmt::format("<scan:XResolution>{}</scan:XResolution>", params.resolution),
        fmt::format("<scan:YResolution>{}</scan:YResolution>", params.resolution),
        fmt::format("<pwg:DocumentFormat>{}</pwg:DocumentFormat>", format),
        fmt::format("<scan:DocumentFormatExt>{}</scan:DocumentFormatExt>", format),
        "</scan:ScanSettings>",
    };
    std::string document;
    for (const std::string& line : lines) {
        if (!document.empty()) document += '\n';
        document += line;
    }
    return document;
}

// Only the path of the location is used; scheme, host and port come from the base, whatever host
// the scanner wrote. With the location "/eSCL/ScanJobs/7/" the answer is the base's origin
// followed by "/eSCL/ScanJobs/7". None is returned for a location that is empty or has blanks,
// control or non-ASCII characters.
std::optional<std::string> job_address(std::string_view base, std::string_view location) {
    if (!plain_visible_ascii(location)) return std::nullopt;
    std::string origin(base);
    // The search for the slash starts after "://", so that it finds the start of the path and not
    // the scheme's own slashes. Without such a slash the whole base is the origin.
    if (const std::size_t scheme = base.find("://"); scheme != std::string_view::npos)
        origin = std::string(base.substr(0, base.find('/', scheme + 3)));
    std::string path(location);
    if (const std::size_t scheme = location.find("://"); scheme != std::string_view::npos) {
        const std::size_t slash = location.find('/', scheme + 3);
        // A location that ends at its host gives "/", which the trimming below reduces to nothing,
        // leaving the bare origin.
        path = slash == std::string_view::npos ? "/" : std::string(location.substr(slash));
    }
    // A path without its leading "/" would run into the authority ("@host" becoming userinfo).
    if (!path.starts_with('/')) path.insert(path.begin(), '/');
    while (path.ends_with('/')) path.pop_back();
    std::string address = origin + path;
    const auto expected = host_and_port(origin);
    // The joined text is parsed again, and its host and port must still be those of the origin. An
    // origin libcurl cannot read is refused as well.
    if (!expected || host_and_port(address) != expected) return std::nullopt;
    return address;
}

void set_jpeg_density(std::string& head, std::uint32_t dpi) {
    // The density fields are 16 bits wide, so a value such as 70000 would be cut to a wrong
    // number; 300 is written in its place.
    const auto density = static_cast<std::uint16_t>(dpi < 65536 ? dpi : 300);
    constexpr std::string_view jfif("JFIF\0", 5);
    // The limit lets a match begin at offset 63 at the latest, so the same letters deeper in the
    // data are not taken for the header.
    const std::size_t found = head.substr(0, std::min<std::size_t>(head.size(), 64 + jfif.size() - 1)).find(jfif);
    if (found != std::string::npos) {
        // Counted from the "J", the unit byte is at 7, the horizontal density at 8 and the
        // vertical at 10, so 12 bytes are needed. A shorter head is left as it is.
        if (head.size() < found + 12) return;
        // Unit 1 means dots per inch; without it the two numbers could be read as a mere aspect
        // ratio.
        head[found + 7] = 1;
        put_density(head, found + 8, density);
        put_density(head, found + 10, density);
        return;
    }
    // The explicit length of 18 is needed because the literal contains zero bytes. It is a
    // two-byte marker plus the 16 bytes announced by 00 10; the densities follow at offsets 12 and
    // 14.
    std::string segment("\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x00\x00\x00\x00\x00\x00", 18);
    put_density(segment, 12, density);
    put_density(segment, 14, density);
    // The segment belongs right behind the two-byte start-of-image marker. The minimum keeps
    // insert from throwing when head is shorter than that.
    head.insert(std::min<std::size_t>(2, head.size()), segment);
}

// PNG is the answer for anything that is neither JPEG nor PDF; its signature is not checked. The
// casts matter where char is signed, since a plain 0xFF byte would compare as -1.
std::string_view page_extension(std::string_view head) {
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
        return "jpg";
    if (head.starts_with("%PDF")) return "pdf";
    return "png";
}

}  // namespace velkora::scanning
