/*
 * Builds the message of an error from its kind; the detail is fitted into the wording, serves as
 * the whole message, or is left out for an empty font set.
 */
#include "velkora-scanedit/error.hpp"

#include <fmt/format.h>

namespace velkora::scanedit {

std::string ScanEditError::message() const {
    switch (kind) {
        case ScanEditErrorKind::NoSuchFace: return fmt::format("начертания «{}» нет в наборе", detail);
        case ScanEditErrorKind::FontSetEmpty: return "набор шрифтов пуст";
        case ScanEditErrorKind::PatchNotEncoded: return detail;
        case ScanEditErrorKind::NoRoomForWord: return fmt::format(fmt::runtime(kNoRoomForWordText), detail);
    }
    return detail;
}

}  // namespace velkora::scanedit
