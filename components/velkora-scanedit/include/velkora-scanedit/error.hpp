#pragma once
// The one error type of scan editing.

#include <cstdint>
#include <string>

namespace velkora::scanedit {

enum class ScanEditErrorKind : std::uint8_t {
    NoSuchFace,       // the detail is the face's name
    FontSetEmpty,     // no detail
    PatchNotEncoded,  // the detail is the JPEG encoder's text
};

struct ScanEditError {
    ScanEditErrorKind kind;
    std::string detail;

    // The Russian display text: "начертания «{detail}» нет в наборе", "набор шрифтов пуст", or
    // the encoder's text unchanged.
    std::string message() const;

    friend bool operator==(const ScanEditError&, const ScanEditError&) = default;
};

}  // namespace velkora::scanedit
