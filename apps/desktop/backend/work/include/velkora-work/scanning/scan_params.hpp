#pragma once
// What the interface asks of one scan: the device, its source, colour mode and resolution, as
// the argument "params" of scan_run carries them.

#include <cstdint>
#include <expected>
#include <string>

#include "velkora-json/json_text.hpp"

namespace velkora::scanning {

struct ScanParams {
    std::string device;            // "escl:" + an eSCL base address, or "sane:" + a SANE device name
    std::string source;            // "platen", "feeder", "duplex", or a SANE source name
    std::string mode;              // the colour mode as the scanner spells it ("RGB24", "Color", …)
    std::uint32_t resolution = 0;  // dots per inch
};

// Reads a JSON object with the four keys (others are ignored). Error: the reader's English
// description ("missing field `mode`", "invalid type: string \"x\", expected u32", …), as the
// command layer puts it into its argument error.
std::expected<ScanParams, JsonError> read_scan_params(const Json& value);

}  // namespace velkora::scanning
