// libFuzzer target: any bytes as a CMap program.

#include "velkora-pdf/cmap.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses the input and traps unless looking up each listed code gives the text stored at its
// index, so one code listed twice with different texts traps too. The same raw bytes also go
// through the UTF-16BE decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const velkora::pdf::ParsedCMap cmap = velkora::pdf::parse_cmap(bytes);
    std::size_t total = 0;
    for (std::size_t i = 0; i < cmap.size(); ++i) {
        const auto text = cmap.text_for(cmap.code_at(i));
        if (!text || *text != cmap.text_at(i)) __builtin_trap();  // lookups agree with the table
        total += text->size();
    }
    (void)velkora::pdf::utf16be_units(bytes);
    return total == static_cast<std::size_t>(-1);
}
