#pragma once
// The font set of the PDF text component as the application holds it: loaded once by setup,
// shared read-only, its faces looked up by key.

#include "velkora-pdf/font_set.hpp"

namespace velkora {
using pdf::font_by_name;
using pdf::FontFace;
using pdf::FontSet;
}  // namespace velkora
