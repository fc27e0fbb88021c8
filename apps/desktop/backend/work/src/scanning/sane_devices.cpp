// The SANE devices of the machine as scanner records, from scanimage's listing and options.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <thread>

#include "velkora-app-base/process.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-work/scanning/sane.hpp"

namespace velkora::scanning {
namespace {

// Empty pieces are kept, so the result holds at least one element: "" gives one empty view and
// "a||b" gives three pieces. parse_sane_listing relies on this when it reads parts[0]. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char mark) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(mark, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The value list of option `name` in -A output: "--mode Gray|Color [Gray]" gives "Gray|Color".
std::optional<std::string_view> option_values(std::string_view options, std::string_view name) {
    for (const std::string_view raw : split(options, '\n')) {
        std::string_view line = trim_blanks(raw);
        // The name has to be followed by a blank, so a longer option that merely starts with
        // "--mode" is passed over. The size test comes first because it guards the index after the
        // name.
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ' ') continue;
        line = trim_blanks(line.substr(name.size()));
        // The closing bracket holds the current value or a state: "50..1200dpi [300]" becomes
        // "50..1200dpi".
        if (line.ends_with(']')) {
            if (const std::size_t open = line.rfind(" ["); open != std::string_view::npos) line = line.substr(0, open);
        }
        // A range may also carry its step: "50..1200dpi (in steps of 1)" becomes "50..1200dpi".
        if (const std::size_t steps = line.find(" ("); steps != std::string_view::npos) line = line.substr(0, steps);
        return trim_blanks(line);
    }
    return std::nullopt;
}

// The leading whole number of a value such as "300", "1200dpi" or "0.5".
std::optional<std::uint32_t> leading_number(std::string_view text) {
    std::uint32_t value = 0;
    // Reading stops at the first character that is not a digit, so "1200dpi" gives 1200 and "0.5"
    // gives 0. A leading blank, a sign or a number above 32 bits gives no value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Without a spec the four usual values stand in. A range is reduced to the usual values inside it,
// so "100..300dpi" gives 150, 200 and 300. A list keeps the device's own numbers, so
// "75|300|1200dpi" gives 75, 300 and 1200.
std::vector<std::uint32_t> resolutions_of(std::optional<std::string_view> spec) {
    constexpr std::uint32_t usual[] = {150, 200, 300, 600};
    std::vector<std::uint32_t> out;
    if (!spec) return {usual, usual + 4};
    std::string_view text = *spec;
    if (text.ends_with("dpi")) text.remove_suffix(3);
    if (const std::size_t dots = text.find(".."); dots != std::string_view::npos) {
        const auto min = leading_number(text.substr(0, dots));
        const auto max = leading_number(text.substr(dots + 2));
        // A bound that cannot be read leaves its side of the range open.
        for (const std::uint32_t dpi : usual)
            if (dpi >= min.value_or(0) && dpi <= max.value_or(UINT32_MAX)) out.push_back(dpi);
        return out;
    }
    for (const std::string_view value : split(text, '|'))
        if (const auto dpi = leading_number(trim_blanks(value)); dpi && *dpi > 0) out.push_back(*dpi);
    // std::unique drops only neighbouring equals, so the sort has to come first: "300|75|300" ends
    // as 75, 300.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Each value is copied into its own string, so the result no longer depends on scanimage's output.
// Blank pieces are dropped, and a missing option gives an empty list.
std::vector<std::string> values_of(std::optional<std::string_view> spec) {
    std::vector<std::string> out;
    if (!spec) return out;
    for (const std::string_view value : split(*spec, '|'))
        if (!trim_blanks(value).empty()) out.emplace_back(trim_blanks(value));
    return out;
}

}  // namespace

// Sets the feeder flag of a SANE source and, in run_sane_job, chooses between a batch and a single
// page. Both uses must agree, so a new feeder name belongs here and not at a caller.
bool is_batch_source(std::string_view source) {
    std::string lower(source);
    // std::tolower is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII; hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("adf") != std::string::npos || lower.find("feeder") != std::string::npos ||
           lower.find("duplex") != std::string::npos;
}

AppError scanner_reply_error(std::string_view error_output) {
    // The lines below are views into this string, so it needs a name and must live until the
    // function returns.
    const std::string text = lossy_utf8(error_output);
    const std::vector<std::string_view> lines = split(text, '\n');
    // scanimage's own messages lead with its name; in a batch its progress lines come first.
    for (const std::string_view line : lines)
        if (const std::string_view kept = trim_blanks(line); kept.starts_with("scanimage:"))
            return AppError::of(ErrorKind::SaneFailed, kept);
    for (const std::string_view line : lines)
        if (const std::string_view kept = trim_blanks(line); !kept.empty())
            return AppError::of(ErrorKind::SaneFailed, kept);
    // Reached when the error output held nothing but blanks.
    return AppError::of(ErrorKind::SaneNoImage);
}

// Reads lines in the "%d|%v|%m" form that list_sane_devices asks for: "epson2:usb|Epson|GT-1500"
// gives that device name and the label "Epson GT-1500".
std::vector<SaneListing> parse_sane_listing(std::string_view output) {
    std::vector<SaneListing> devices;
    const std::string text = lossy_utf8(output);
    for (const std::string_view raw : split(text, '\n')) {
        const std::string_view line = trim_blanks(raw);
        if (line.empty()) continue;
        const auto parts = split(line, '|');
        const std::string_view name = parts[0];
        // These two backends reach network scanners over eSCL, which have records of their own
        // from scan_device_from_caps; listed here too, one scanner could appear twice.
        if (name.empty() || name.starts_with("airscan:") || name.starts_with("escl:")) continue;
        std::string label;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::string_view part = trim_blanks(parts[i]);
            if (part.empty()) continue;
            if (!label.empty()) label += ' ';
            label += part;
        }
        // With no vendor or model to show, the device name doubles as the label.
        devices.push_back({std::string(name), label.empty() ? std::string(name) : std::move(label)});
    }
    return devices;
}

// The "sane:" prefix is what run_device_job later uses to pick this path and then cuts off. The
// options are read once per device, so each source gets the same modes and resolutions.
ScanDevice sane_device_from_options(const SaneListing& listing, std::string_view options) {
    ScanDevice device{"sane:" + listing.name, listing.label, std::string(kSaneVia), {}};
    std::vector<ScanMode> modes;
    for (std::string& mode : values_of(option_values(options, "--mode"))) modes.push_back({mode, mode_label(mode)});
    const std::vector<std::uint32_t> resolutions = resolutions_of(option_values(options, "--resolution"));
    std::vector<std::string> sources = values_of(option_values(options, "--source"));
    // A device without a choice of source scans from its glass.
    if (sources.empty()) {
        // The empty id makes scanimage_arguments leave out "--source".
        device.sources.push_back({"", "Стекло", false, modes, resolutions});
        return device;
    }
    for (std::string& source : sources) {
        // The label and the feeder flag are worked out before the source string is moved into the
        // record.
        std::string label = source_label(source);
        const bool feeder = is_batch_source(source);
        device.sources.push_back({std::move(source), std::move(label), feeder, modes, resolutions});
    }
    return device;
}

std::vector<ScanDevice> list_sane_devices(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    // The output format has to match what parse_sane_listing splits. A failure, time-out or stop
    // gives an empty list and no error.
    auto listed = run_captured({"scanimage", "-f", "%d|%v|%m%n"}, {Clock::now() + kSaneListTimeout, stop, -1});
    if (!listed || listed->timed_out || listed->stopped || listed->exit_code != 0) return {};
    const std::vector<SaneListing> listings = parse_sane_listing(listed->out);
    // One slot per listing: each thread writes only its own, so no lock is needed, and the result
    // keeps scanimage's order whichever thread ends first.
    std::vector<std::optional<ScanDevice>> devices(listings.size());
    {
        // The threads are joined when this block closes, so `devices` is read only after the last
        // one has finished, and the locals they refer to are still alive.
        std::vector<std::jthread> readers;
        for (std::size_t i = 0; i < listings.size(); ++i) {
            // `i` is captured by value because the loop goes on changing it while the thread runs.
            readers.emplace_back([&, i] {
                auto options = run_captured({"scanimage", "-d", listings[i].name, "-A"},
                                            {Clock::now() + kSaneOptionsTimeout, stop, -1});
                // A device whose options cannot be read leaves its slot empty and is missing from
                // the result.
                if (options && !options->timed_out && !options->stopped && options->exit_code == 0)
                    devices[i] = sane_device_from_options(listings[i], options->out);
            });
        }
    }
    std::vector<ScanDevice> out;
    for (auto& device : devices)
        if (device) out.push_back(std::move(*device));
    return out;
}

}  // namespace velkora::scanning
