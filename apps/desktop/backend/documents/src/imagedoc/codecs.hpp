#pragma once
// The picture codecs are the velkora-image component's (velkora-image/codecs.hpp); this header
// keeps the back end's older include and names working.

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace velkora::imagedoc {
using namespace velkora::image;
}  // namespace velkora::imagedoc
