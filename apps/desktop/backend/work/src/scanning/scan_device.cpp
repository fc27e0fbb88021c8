// Scanner records for the interface: labels of sources and colour modes, and their JSON.

#include <cctype>

#include "velkora-work/scanning/escl_capabilities.hpp"

namespace velkora::scanning {
namespace {

// The id is the scanner's own word for the mode and goes back to it in a scan; the label is only
// for display.
Json mode_json(const ScanMode& mode) {
    Json out = Json::object();
    out["id"] = mode.id;
    out["label"] = mode.label;
    return out;
}

Json source_json(const ScanSource& source) {
    Json modes = Json::array();
    for (const ScanMode& mode : source.modes) modes.push_back(mode_json(mode));
    Json out = Json::object();
    out["id"] = source.id;
    out["label"] = source.label;
    out["feeder"] = source.feeder;
    out["modes"] = std::move(modes);
    out["resolutions"] = source.resolutions;
    return out;
}

}  // namespace

std::string_view source_id(InputSource source) {
    switch (source) {
        case InputSource::Platen: return "platen";
        case InputSource::Feeder: return "feeder";
        case InputSource::Duplex: return "duplex";
    }
    // Reached only by a value outside the enumerators.
    return "platen";
}

// Takes both the ids from source_id and the free names of SANE sources, ignoring ASCII case. A
// name that fits no rule is shown as it stands.
std::string source_label(std::string_view id) {
    std::string lower(id);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (lower == "platen" || has("flatbed")) return "Стекло";
    // Tested before the plain feeder, because a name such as "ADF Duplex" fits both rules.
    if (has("duplex")) return "Податчик, две стороны";
    if (lower == "feeder" || has("adf") || has("feeder")) return "Автоподатчик";
    return std::string(id);
}

// Each pair holds the eSCL name and the SANE name of one mode. The match is exact, so "color" or
// "True Gray" is returned unchanged.
std::string mode_label(std::string_view mode) {
    if (mode == "RGB24" || mode == "Color") return "Цветной";
    if (mode == "Grayscale8" || mode == "Gray") return "Оттенки серого";
    if (mode == "BlackAndWhite1" || mode == "Lineart") return "Чёрно-белый";
    return std::string(mode);
}

// The "escl:" prefix leads run_device_job to the network path, which takes the rest as the
// address. Unlike a SANE record, each source here has its own modes and resolutions.
ScanDevice scan_device_from_caps(const ScannerCaps& caps) {
    ScanDevice device{"escl:" + caps.base, caps.name, std::string(kNetworkVia), {}};
    for (const InputCaps& input : caps.inputs) {
        ScanSource source;
        source.id = std::string(source_id(input.source));
        source.label = source_label(source.id);
        // Duplex counts as a feeder too, since it also draws sheets.
        source.feeder = input.source != InputSource::Platen;
        for (const std::string& mode : input.color_modes) source.modes.push_back({mode, mode_label(mode)});
        source.resolutions = input.resolutions;
        device.sources.push_back(std::move(source));
    }
    return device;
}

// Sources keep the order of the record, and an empty list becomes an empty array, not null.
Json scan_device_json(const ScanDevice& device) {
    Json sources = Json::array();
    for (const ScanSource& source : device.sources) sources.push_back(source_json(source));
    Json out = Json::object();
    out["id"] = device.id;
    out["name"] = device.name;
    out["via"] = device.via;
    out["sources"] = std::move(sources);
    return out;
}

}  // namespace velkora::scanning
