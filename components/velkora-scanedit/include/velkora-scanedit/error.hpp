#pragma once
// The one error type of scan editing.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkora::scanedit {

enum class ScanEditErrorKind : std::uint8_t {
    NoSuchFace,       // the detail is the face's name
    FontSetEmpty,     // no detail
    PatchNotEncoded,  // the detail is the JPEG encoder's text
    NoRoomForWord,    // the detail is the new word
};

inline constexpr std::string_view kNoRoomForWordText =
    "слово «{}» не помещается до следующего слова строки даже сжатым до 60 %";

struct ScanEditError {
    ScanEditErrorKind kind;
    std::string detail;

    // The Russian display text: "начертания «{detail}» нет в наборе", "набор шрифтов пуст", the
    // encoder's text unchanged, or kNoRoomForWordText with the word.
    std::string message() const;

    friend bool operator==(const ScanEditError&, const ScanEditError&) = default;
};

}  // namespace velkora::scanedit
