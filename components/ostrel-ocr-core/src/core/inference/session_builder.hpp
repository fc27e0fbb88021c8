#pragma once
// Applying `SessionSettings` to the options of a session about to be created.

#include <optional>

#include "ostrel-ocr-core/core/inference/session_settings.hpp"

#include "ort_runtime.hpp"

namespace ostrel::ocr {

// Applies the settings in their fixed order; the first refusal (the runtime's, or this
// component's with code 1) ends it.
std::optional<OrtError> build_ort_session(const ort::Runtime& runtime, OrtSessionOptions* options,
                                          const SessionSettings& settings);

}  // namespace ostrel::ocr
