// The eSCL capabilities document: one request, then one InputCaps per source element.

#include "velkora-work/scanning/escl_capabilities.hpp"

#include <algorithm>
#include <cctype>

#include "velkora-app-base/text.hpp"
#include "velkora-work/scanning/http_client.hpp"

#include "scanning/escl_xml.hpp"

namespace velkora::scanning {
namespace {

template <class T>
void add_unique(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// A missing element and a text that is not a number both give nothing, so callers can cover the
// two cases with one default.
std::optional<std::uint32_t> number_in(const pugi::xml_node& element, std::string_view local) {
    const auto text = xml_child_text(element, local);
    return text ? read_u32(*text) : std::nullopt;
}

// The resolutions an XResolutionRange offers: the usual ones between its ends.
void add_range(std::vector<std::uint32_t>& resolutions, const pugi::xml_node& range) {
    // A missing end widens the range to the default. Min 100 and Max 300 offer 150, 200 and 300; a
    // range that holds none of the usual values, such as 310 to 500, adds nothing.
    const std::uint32_t min = number_in(range, "Min").value_or(75);
    const std::uint32_t max = number_in(range, "Max").value_or(600);
    for (const std::uint32_t dpi : {150u, 200u, 300u, 600u})
        if (dpi >= min && dpi <= max) add_unique(resolutions, dpi);
}

// Called for the elements visited under one source, whatever their depth, so values from several
// setting profiles end up in the same lists. add_unique keeps a value that profiles share from
// appearing twice.
void read_caps_element(InputCaps& caps, const pugi::xml_node& node) {
    const std::string_view name = local_name(node);
    if (name == "ColorMode") {
        if (auto text = xml_child_text(node, name)) add_unique(caps.color_modes, std::move(*text));
    } else if (name == "DocumentFormat" || name == "DocumentFormatExt") {
        if (auto text = xml_child_text(node, name)) add_unique(caps.formats, std::move(*text));
    } else if (name == "DiscreteResolution") {
        if (const auto dpi = number_in(node, "XResolution")) add_unique(caps.resolutions, *dpi);
    } else if (name == "XResolutionRange") {
        add_range(caps.resolutions, node);
    }
}

InputCaps read_input_caps(const pugi::xml_node& element, InputSource source) {
    InputCaps caps;
    caps.source = source;
    visit_elements(element, [&caps](const pugi::xml_node& node) {
        read_caps_element(caps, node);
        return false;
    });
    // Values arrive in document order, discrete ones and ranges mixed: 600 followed by a range up
    // to 200 is collected as 600, 150, 200 and leaves here as 150, 200, 600.
    std::sort(caps.resolutions.begin(), caps.resolutions.end());
    caps.max_width = number_in(element, "MaxWidth").value_or(2480);
    caps.max_height = number_in(element, "MaxHeight").value_or(3508);
    return caps;
}

// The platen's capabilities are read from its own element, those of the feeder one level deeper,
// where simplex and duplex become separate inputs. An Adf element with neither adds nothing.
// Inputs keep the order of the document.
std::vector<InputCaps> read_sources(const pugi::xml_node& root) {
    std::vector<InputCaps> inputs;
    for (const pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child);
        if (name == "Platen") {
            inputs.push_back(read_input_caps(child, InputSource::Platen));
        } else if (name == "Adf") {
            for (const pugi::xml_node adf : child.children()) {
                if (adf.type() != pugi::node_element) continue;
                if (local_name(adf) == "AdfSimplexInputCaps")
                    inputs.push_back(read_input_caps(adf, InputSource::Feeder));
                if (local_name(adf) == "AdfDuplexInputCaps")
                    inputs.push_back(read_input_caps(adf, InputSource::Duplex));
            }
        }
    }
    return inputs;
}

std::string lower_ascii(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::expected<ScannerCaps, AppError> parse_scanner_capabilities(std::string_view xml, std::string_view base,
                                                                std::string_view fallback_name) {
    pugi::xml_document document;
    if (auto failed = load_xml(document, xml))
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerNotXml, *failed));
    const pugi::xml_node root = document.document_element();
    ScannerCaps caps;
    caps.base = std::string(base);
    caps.name = xml_child_text(root, "MakeAndModel").value_or("");
    // Lower case lets discover_scanners recognise a device by plain comparison when its UUID is
    // written differently in two answers. A missing UUID becomes an empty string, which is not
    // used for matching there.
    caps.uuid = lower_ascii(xml_child_text(root, "UUID").value_or(""));
    caps.inputs = read_sources(root);
    // A document without a usable source is an error, so a successful result has at least one
    // input.
    if (caps.inputs.empty()) return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerNoSources));
    // The scanner's own name goes first; the fallback serves when it is missing or empty, and may
    // be empty itself, as in the call from run_escl_job.
    if (caps.name.empty()) caps.name = std::string(fallback_name);
    return caps;
}

std::expected<ScannerCaps, AppError> fetch_scanner_capabilities(const std::string& base, std::string_view fallback_name,
                                                                std::stop_token stop) {
    auto answer = http_get_text(base + "/ScannerCapabilities", kCapabilitiesTimeout, kCapabilitiesLimit,
                                std::move(stop));
    if (!answer) {
        // A stop is reported as Cancelled, so that callers can tell it from a silent scanner. The
        // last two cases leave the switch and share the ScannerSilent error below it.
        switch (answer.error().failure) {
            case HttpFailure::Stopped: return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
            case HttpFailure::Refused:
                return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerReply, answer.error().text));
            case HttpFailure::NoAnswer:
            case HttpFailure::TimedOut: break;
        }
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::ScannerSilent, base, answer.error().text).with_log_detail(answer.error().detail));
    }
    if (answer->status != 200)
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerStatus, base, answer->status));
    // If the conversion changes anything, the body was not valid UTF-8. It is refused here, before
    // the XML is parsed and its texts reach names and logs.
    if (lossy_utf8(answer->body) != answer->body)
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerReply, "ответ не в кодировке UTF-8"));
    return parse_scanner_capabilities(answer->body, base, fallback_name);
}

}  // namespace velkora::scanning
