/*
 * Supplies the tests with input files, render sources and an engine, and with results to compare
 * against that do not come from the renderer under test. For a reference picture, pdftoppm_page
 * first asks pdfinfo_page for the rotation, then runs pdftoppm into a temporary folder and reads
 * the picture back. Failed runs and decodes come back as empty results, so callers check before
 * use. source_of keeps a table shared by all threads behind a mutex.
 */
#include "test_support.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

namespace velkora::pdfium::testing {
namespace fs = std::filesystem;

fs::path fixture(const std::string& name) { return fs::path(VELKORA_TEST_FIXTURES) / name; }

fs::path source_fixture(const std::string& name) { return fs::path(VELKORA_TEST_SOURCE_FIXTURES) / name; }

// A file that cannot be opened gives empty bytes, just like an empty file. Only the extension
// decides whether the content is unpacked.
Bytes read_file(const fs::path& path) {
    if (path.extension() == ".gz") {
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file) return {};
        Bytes out;
        // The unpacked size is not known beforehand, so the output grows by up to 64 KiB at a
        // time.
        char chunk[65536];
        int got = 0;
        while ((got = gzread(file, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
        gzclose(file);
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed on return, so a tool started afterwards sees the whole file.
void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Equal bytes get the same stored source however often they are asked for, so its key stays the
// same between calls. The cache tests depend on this to look a document up and to see it opened
// once. Entries stay until the program ends.
RenderSource source_of(const Bytes& bytes) {
    static std::mutex lock;
    static std::map<std::string, RenderSource> sources;
    std::string key(bytes.begin(), bytes.end());
    // Held over both the lookup and the insertion, so two threads with the same bytes cannot each
    // build a source.
    const std::lock_guard guard(lock);
    auto found = sources.find(key);
    if (found == sources.end()) {
        // Copies the key, and so has to come before the key is moved into the table.
        auto shared = std::make_shared<const std::string>(key);
        found = sources.emplace(std::move(key), anonymous_render_source(std::move(shared))).first;
    }
    return found->second;
}

// The reason for a failed load is dropped; the caller sees only that there is no engine.
std::optional<PdfiumEngine> load_test_engine() {
    const ScopedPdfiumPath default_search(nullptr);
    auto engine = load_pdfium_engine(std::nullopt);
    if (!engine) return std::nullopt;
    return std::move(*engine);
}

namespace {

// The standard output of a program run without a shell; empty when it fails.
std::string program_output(const std::vector<std::string>& arguments) {
    TempFolder folder;
    const fs::path out = folder.path() / "out.txt";
    if (run_tool_to_file(arguments, out) != 0) return {};
    const Bytes bytes = read_file(out);
    return std::string(bytes.begin(), bytes.end());
}

// from_chars does not skip leading spaces, so they are removed first. It stops at the first
// character that is not part of the number: "841.89 pts" gives 841.89. Text without a number gives
// 0.
double parse_double(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::optional<PageInfo> pdfinfo_page(const fs::path& pdf, int page_index) {
    // The poppler tools count pages from 1.
    const std::string page = std::to_string(page_index + 1);
    const std::string output = program_output({"pdfinfo", "-f", page, "-l", page, pdf.string()});
    PageInfo info;
    bool sized = false;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline ends at the end of the text, and start then moves past it,
        // which stops the loop.
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        start = end + 1;
        // The space matters: it keeps out the "Pages:" line with the document's page count.
        if (!line.starts_with("Page ")) continue;
        if (const auto at = line.find(" size: "); at != std::string_view::npos) {
            // 7 is the length of " size: ", so rest begins at the width, as in "595.28 x 841.89
            // pts".
            const std::string_view rest = line.substr(at + 7);
            const auto by = rest.find(" x ");
            if (by == std::string_view::npos) continue;
            info.width = parse_double(rest.substr(0, by));
            info.height = parse_double(rest.substr(by + 3));
            sized = true;
        } else if (const auto rot = line.find(" rot: "); rot != std::string_view::npos) {
            info.rotation = int(parse_double(line.substr(rot + 6)));
        }
    }
    // The size is required; without a rotation line the field keeps its initial value.
    if (!sized) return std::nullopt;
    return info;
}

// width and height are those of the page as shown. For a page turned by 90 degrees and shown at
// 800 × 1131, pdftoppm is therefore asked for 1131 across and 800 down.
std::optional<Picture> pdftoppm_page(const fs::path& pdf, int page_index, std::uint32_t width, std::uint32_t height) {
    const auto info = pdfinfo_page(pdf, page_index);
    if (!info) return std::nullopt;
    // pdftoppm scales the page as stored and rotates afterwards.
    const bool turned = info->rotation % 180 != 0;
    TempFolder folder;
    const std::string page = std::to_string(page_index + 1);
    const fs::path prefix = folder.path() / "page";
    // -singlefile leaves the page number out of the file name, so the result is the prefix plus
    // ".ppm".
    const int status = run_tool_to_file(
        {"pdftoppm", "-f", page, "-l", page, "-scale-to-x", std::to_string(turned ? height : width), "-scale-to-y",
         std::to_string(turned ? width : height), "-singlefile", pdf.string(), prefix.string()});
    if (status != 0) return std::nullopt;
    return read_ppm(prefix.string() + ".ppm");
}

std::optional<Picture> decode_png(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format after the header is read asks libpng to convert, so palette and grey
    // images also arrive as 8-bit RGB or RGBA. PNG_IMAGE_SIZE depends on it and has to come later.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Picture picture{image.width, image.height, alpha ? image::PictureLayout::Rgba : image::PictureLayout::Rgb, {}};
    picture.samples.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows. No background colour is needed because alpha is never
    // removed.
    if (!png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

// Reads the file by hand because libpng undoes the filters while decoding. It joins the compressed
// data, unpacks it and takes the first byte of each row. This holds for 8-bit images without
// interlacing; the result is empty when the data does not fit.
std::vector<int> png_row_filters(const Bytes& png, std::uint32_t channels) {
    // Chunks after the 8-byte signature: length, type, data, CRC.
    std::uint32_t width = 0, height = 0;
    Bytes compressed;
    // A chunk has 12 bytes besides its data. IHDR carries 13, so the walk goes from 8 to 33.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                     (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") {
            width = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) |
                    data[3];
            height = (std::uint32_t{data[4]} << 24) | (std::uint32_t{data[5]} << 16) | (std::uint32_t{data[6]} << 8) |
                     data[7];
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so they are joined before
            // unpacking.
            compressed.insert(compressed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Each row starts with its filter byte: 500 RGB pixels take 1501 bytes.
    const std::size_t row = std::size_t{width} * channels + 1;
    Bytes raw(row * height);
    uLongf raw_size = raw.size();
    // A wrong channel count is caught here, as the data then either overflows the buffer or leaves
    // it partly unfilled.
    if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK || raw_size != raw.size()) {
        return {};
    }
    std::vector<int> filters;
    for (std::size_t y = 0; y < height; ++y) filters.push_back(raw[y * row]);
    return filters;
}

// Each character adds 6 bits, and a byte is written as soon as 8 are waiting. "TW" is 19 and 22,
// which makes 1238 in 12 bits; shifted right by 4 that is 77, the letter M, with 4 bits kept for
// the next byte.
std::optional<Bytes> base64_decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the text, and the bits still waiting are dropped.
        if (c == '=') break;
        const auto value = alphabet.find(c);
        // Line breaks and spaces are outside the alphabet too, so they make the whole text
        // invalid.
        if (value == std::string::npos) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((group >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace velkora::pdfium::testing
