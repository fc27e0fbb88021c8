#pragma once
// Every frame of a TIFF file as an 8-bit page picture.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora/imagedoc/picture.hpp"

namespace velkora::imagedoc {

// One picture per frame, in file order. Accepted frames: grey of 1, 8 or 16 bits (WhiteIsZero
// inverted, 16 bits reduced to the high byte), RGB and RGBA of 8 bits. The resolution comes from
// XResolution with ResolutionUnit (inch or absent: as it is; centimetre: × 2.54; other: none).
// Errors: "Кадр TIFF {} не поддерживается" with the colour type, "Кадр TIFF повреждён" when the
// samples do not fill the frame or the frame is over the pixel budget, or the decoder's own text.
// One failing frame fails the whole file.
std::expected<std::vector<DecodedPicture>, std::string> decode_tiff_frames(std::string_view bytes);

}  // namespace velkora::imagedoc
