// libFuzzer target: any bytes through one picture decoder, chosen when the target is built
// (VELKORA_FUZZ_DECODER: jpeg, png, bmp, gif, webp or tiff).
//
// A decoder must answer a picture or its error text, never crash; a picture it answers must hold
// exactly its width × height × channels samples, lie within the pixel budget, and (without its
// alpha) be something the JPEG encoder takes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velkora-image/codecs.hpp"
#include "velkora-image/limits.hpp"

namespace {

using namespace velkora::image;

void check(const Picture& picture) {
    const std::size_t expected = std::size_t{picture.width} * picture.height * channel_count(picture.layout);
    if (picture.samples.size() != expected) __builtin_trap();
    if (std::uint64_t{picture.width} * picture.height > kMaxFramePixels) __builtin_trap();
    // Encoding costs far more than decoding; small pictures are enough to try the encoder.
    if (picture.width == 0 || picture.height == 0 || expected > (1u << 16)) return;
    const Picture flat = without_alpha(picture);
    if (flat.samples.size() != std::size_t{flat.width} * flat.height * channel_count(flat.layout)) __builtin_trap();
    auto jpeg = encode_jpeg(flat, 90);
    if (!jpeg || !decode_jpeg(*jpeg)) __builtin_trap();
}

template <class Result>
void check_result(const Result& result) {
    if (result) check(*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if VELKORA_FUZZ_DECODER_jpeg
    check_result(decode_jpeg(bytes));
#elif VELKORA_FUZZ_DECODER_png
    check_result(decode_png(bytes));
#elif VELKORA_FUZZ_DECODER_bmp
    check_result(decode_bmp(bytes));
#elif VELKORA_FUZZ_DECODER_gif
    check_result(decode_gif(bytes));
#elif VELKORA_FUZZ_DECODER_webp
    check_result(decode_webp(bytes));
#elif VELKORA_FUZZ_DECODER_tiff
    check_result(decode_tiff_first_frame(bytes));
    if (auto frames = decode_tiff_frames(bytes)) {
        for (const DecodedPicture& frame : *frames) check(frame.picture);
    }
#else
#error "VELKORA_FUZZ_DECODER names no decoder"
#endif
    // The general decoder, which goes by the signature, on the same bytes.
    check_result(decode_picture(bytes));
    return 0;
}
