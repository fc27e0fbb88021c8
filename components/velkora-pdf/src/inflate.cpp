/*
 * Decompresses zlib data into a string that grows up to a cap. After leading filler is dropped,
 * one loop makes output room, hands zlib its next piece of input and runs inflate until the stream
 * ends, fails, runs dry or fills the cap. A damaged or cut-off stream still yields what was
 * decoded, marked as truncated; an error is returned only when no output came out.
 */
#include "inflate.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <zlib.h>

#include "velkora-pdf/limits.hpp"

namespace velkora::pdf {

namespace {

// Leading bytes a careless writer leaves before the zlib header; a form feed is not one of them.
bool is_leading_filler(unsigned char b) { return b == 0 || b == '\t' || b == '\n' || b == '\r' || b == ' '; }

// Ties inflateEnd to a successful inflateInit. Copying is deleted because two copies would release
// the same zlib state twice.
class ZlibInflater {
public:
    ZlibInflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~ZlibInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    // Must start zeroed: null allocator fields tell inflateInit to use zlib's defaults.
    z_stream stream_{};
    bool ok_ = false;
};

constexpr std::size_t kFirstOutputChunk = 64 * 1024;

}  // namespace

namespace detail {

std::expected<DecodedBytes, PdfError> inflate_zlib_capped(std::string_view data, std::size_t max_output,
                                                          std::size_t reserve) {
    const auto first = std::find_if_not(data.begin(), data.end(),
                                        [](char c) { return is_leading_filler(static_cast<unsigned char>(c)); });
    if (first != data.end()) data.remove_prefix(static_cast<std::size_t>(first - data.begin()));

    ZlibInflater inflater;
    if (!inflater.ok()) return std::unexpected(PdfError::stream_decode("FlateDecode: нет памяти"));
    z_stream& zs = inflater.stream();
    // zlib takes a non-const input pointer but never writes through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = 0;

    DecodedBytes result;
    std::string& out = result.data;
    if (reserve > 0) out.reserve(std::min(reserve, max_output));
    std::size_t produced = 0;
    std::size_t input_left = data.size();
    int status = Z_OK;
    while (true) {
        if (produced == out.size()) {
            if (out.size() >= max_output) break;
            // Sizes run 64 KiB, 128 KiB, 256 KiB and so on, the last step being cut to max_output.
            const std::size_t grown = out.empty() ? std::min(kFirstOutputChunk, max_output)
                                                  : std::min(out.size() * 2, max_output);
            out.resize(grown);
        }
        if (zs.avail_in == 0 && input_left > 0) {
            // zlib counts input in a uInt, so larger data goes in by pieces of at most 1 GiB.
            // next_in is not reset, as inflate advances it itself.
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(input_left, 1u << 30));
            zs.avail_in = chunk;
            input_left -= chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        const uInt room = zs.avail_out;
        status = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && zs.avail_in == 0 && input_left == 0) break;  // input ran out
        // Z_BUF_ERROR only means that no progress was possible this time, so it does not end the
        // loop while there is input left.
        if (status != Z_OK && status != Z_BUF_ERROR) break;
    }

    if (status != Z_STREAM_END && produced == max_output) {
        // The cap was reached: the output is cut short unless the stream ends right here.
        std::array<Bytef, 1> probe{};
        // With the output exactly full, zlib may still have the end mark and checksum to read. One
        // spare byte lets it: if the stream ends and the byte stays unused, the output is
        // complete; if it is filled, there was more than the cap allows.
        zs.next_out = probe.data();
        zs.avail_out = 1;
        if (zs.avail_in == 0 && input_left > 0)
            zs.avail_in = static_cast<uInt>(std::min<std::size_t>(input_left, 1u << 30));
        status = inflate(&zs, Z_NO_FLUSH);
        result.truncated = !(status == Z_STREAM_END && zs.avail_out == 1);
        return result;
    }

    out.resize(produced);
    // Shrinking copies the data, so it is done only for a large surplus: with 1 MiB of capacity,
    // 100 KiB of output shrinks (512 > 164), while 500 KiB does not (512 < 564).
    if (reserve > 0 && out.capacity() / 2 > produced + kFirstOutputChunk) out.shrink_to_fit();
    if (status == Z_STREAM_END) return result;
    if (produced > 0) {
        result.truncated = true;
        return result;
    }
    std::string reason;
    if (status == Z_BUF_ERROR || status == Z_OK) {
        reason = "сжатые данные оборваны";
    } else if (zs.msg != nullptr) {
        reason = zs.msg;
    } else {
        reason = zError(status);
    }
    return std::unexpected(PdfError::stream_decode("FlateDecode: " + reason));
}

}  // namespace detail

std::expected<DecodedBytes, PdfError> inflate_zlib(std::string_view data) {
    return detail::inflate_zlib_capped(data, kMaxDecodedStreamBytes);
}

}  // namespace velkora::pdf
