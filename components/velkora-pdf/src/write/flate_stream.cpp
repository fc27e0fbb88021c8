/*
 * Compresses bytes with zlib into a stream marked FlateDecode. Deflater owns the zlib state, while
 * flate_stream feeds input and collects output in chunks of 32 KiB until deflate reports the end.
 * The caller's dictionary is kept except for the entries tied to the coding and size of the data.
 */
#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kChunkSize = 32 * 1024;

PdfError compression_error(const z_stream& zs, int status) {
    const char* text = zs.msg ? zs.msg : zError(status);
    return PdfError::edit_failed(fmt::format("сжатие потока: {}", text ? text : "ошибка zlib"));
}

// Ends the deflate stream however the compression is left.
class Deflater {
public:
    Deflater() { status_ = deflateInit(&zs_, kCompressionLevel); }
    ~Deflater() {
        // After a failed init there is no state to release.
        if (status_ == Z_OK) deflateEnd(&zs_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    int init_status() const { return status_; }
    z_stream& stream() { return zs_; }

private:
    z_stream zs_{};
    int status_;
};

}  // namespace

std::expected<PdfStream, PdfError> flate_stream(PdfDictionary dict, std::string_view data) {
    Deflater deflater;
    z_stream& zs = deflater.stream();
    if (deflater.init_status() != Z_OK) {
        return std::unexpected(compression_error(zs, deflater.init_status()));
    }

    std::string compressed;
    compressed.reserve(std::min(data.size() / 2 + 64, kChunkSize));
    std::array<Bytef, kChunkSize> chunk{};
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // New input is handed over only once zlib has used up the last chunk, since next_in would
        // otherwise skip bytes.
        if (zs.avail_in == 0 && consumed < data.size()) {
            const std::size_t take = std::min(data.size() - consumed, kChunkSize);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
            zs.avail_in = static_cast<uInt>(take);
            consumed += take;
        }
        // For 40000 bytes the first chunk of 32768 goes in with Z_NO_FLUSH and the remaining 7232
        // with Z_FINISH. Empty data starts with Z_FINISH and still gives a valid zlib stream.
        const int flush = consumed == data.size() ? Z_FINISH : Z_NO_FLUSH;
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = deflate(&zs, flush);
        // Z_BUF_ERROR only means that no progress was possible; the next round offers an empty
        // output buffer again.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return std::unexpected(compression_error(zs, status));
        }
        compressed.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - zs.avail_out);
    }

    // Old decode parameters would make a reader misread the new data.
    dict.erase("DecodeParms");
    dict.erase("Length");
    dict.insert("Filter", PdfObject::make_name("FlateDecode"));
    return PdfStream{std::move(dict), std::move(compressed)};
}

}  // namespace velkora::pdf
