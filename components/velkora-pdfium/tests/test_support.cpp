#include "test_support.hpp"

#include <png.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace velkora::pdfium::testing {
namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
    return fs::path(VELKORA_TEST_FIXTURES) / name;
}

fs::path source_fixture(const std::string& name) {
    return fs::path(VELKORA_TEST_SOURCE_FIXTURES) / name;
}

Bytes read_file(const fs::path& path) {
    if (path.extension() == ".gz") {
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file) return {};
        Bytes out;
        char chunk[65536];
        int got = 0;
        while ((got = gzread(file, chunk, sizeof chunk)) > 0)
            out.insert(out.end(), chunk, chunk + got);
        gzclose(file);
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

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

double parse_double(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::optional<PageInfo> pdfinfo_page(const fs::path& pdf, int page_index) {
    const std::string page = std::to_string(page_index + 1);
    const std::string output = program_output({"pdfinfo", "-f", page, "-l", page, pdf.string()});
    PageInfo info;
    bool sized = false;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with("Page ")) continue;
        if (const auto at = line.find(" size: "); at != std::string_view::npos) {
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
    if (!sized) return std::nullopt;
    return info;
}

std::optional<Picture> pdftoppm_page(const fs::path& pdf, int page_index, std::uint32_t width,
                                     std::uint32_t height) {
    const auto info = pdfinfo_page(pdf, page_index);
    if (!info) return std::nullopt;
    // pdftoppm scales the page as stored and rotates afterwards.
    const bool turned = info->rotation % 180 != 0;
    TempFolder folder;
    const std::string page = std::to_string(page_index + 1);
    const fs::path prefix = folder.path() / "page";
    const int status = run_tool_to_file({"pdftoppm", "-f", page, "-l", page, "-scale-to-x",
                                    std::to_string(turned ? height : width), "-scale-to-y",
                                    std::to_string(turned ? width : height), "-singlefile",
                                    pdf.string(), prefix.string()});
    if (status != 0) return std::nullopt;
    return read_ppm(prefix.string() + ".ppm");
}

std::optional<Picture> decode_png(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Picture picture{image.width, image.height, alpha ? 4u : 3u, {}};
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::vector<int> png_row_filters(const Bytes& png, std::uint32_t channels) {
    // Chunks after the 8-byte signature: length, type, data, CRC.
    std::uint32_t width = 0, height = 0;
    Bytes compressed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = (std::uint32_t{png[at]} << 24) |
                                     (std::uint32_t{png[at + 1]} << 16) |
                                     (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") {
            width = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                    (std::uint32_t{data[2]} << 8) | data[3];
            height = (std::uint32_t{data[4]} << 24) | (std::uint32_t{data[5]} << 16) |
                     (std::uint32_t{data[6]} << 8) | data[7];
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data, data + length);
        }
        at += 12 + length;
    }
    const std::size_t row = std::size_t{width} * channels + 1;
    Bytes raw(row * height);
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        return {};
    }
    std::vector<int> filters;
    for (std::size_t y = 0; y < height; ++y) filters.push_back(raw[y * row]);
    return filters;
}

std::optional<Bytes> base64_decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto value = alphabet.find(c);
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

Difference compare_rgb(const Picture& a, const Picture& b) {
    const std::uint32_t width = std::min(a.width, b.width);
    const std::uint32_t height = std::min(a.height, b.height);
    const auto pixel = [](const Picture& p, std::uint32_t x, std::uint32_t y) {
        return &p.pixels[(std::size_t(y) * p.width + x) * p.channels];
    };
    const auto farthest_channel = [](const std::uint8_t* p, const std::uint8_t* q) {
        return std::max<int>({std::abs(int(p[0]) - int(q[0])), std::abs(int(p[1]) - int(q[1])),
                              std::abs(int(p[2]) - int(q[2]))});
    };
    // Whether the pixel of `p` at (x, y) is far from every pixel of `q` around it.
    const auto stands_out = [&](const Picture& p, const Picture& q, std::uint32_t x,
                                std::uint32_t y) {
        const std::uint8_t* own = pixel(p, x, y);
        for (std::uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, height - 1); ++ny) {
            for (std::uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, width - 1); ++nx) {
                if (farthest_channel(own, pixel(q, nx, ny)) <= 64) return false;
            }
        }
        return true;
    };
    double absolute = 0;
    std::size_t mismatched = 0;
    const std::uint32_t blocks_x = width / 8, blocks_y = height / 8;
    std::vector<double> blocks_a(std::size_t(blocks_x) * blocks_y), blocks_b(blocks_a.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pa = pixel(a, x, y);
            const std::uint8_t* pb = pixel(b, x, y);
            for (int c = 0; c < 3; ++c) absolute += std::abs(int(pa[c]) - int(pb[c]));
            if (stands_out(a, b, x, y) || stands_out(b, a, x, y)) ++mismatched;
            if (x / 8 < blocks_x && y / 8 < blocks_y) {
                const std::size_t block = std::size_t(y / 8) * blocks_x + x / 8;
                blocks_a[block] += pa[0] + pa[1] + pa[2];
                blocks_b[block] += pb[0] + pb[1] + pb[2];
            }
        }
    }
    const double n = double(width) * height;
    Difference difference;
    difference.mean_absolute = absolute / (n * 3);
    difference.mismatched = double(mismatched) / n;
    double sum_a = 0, sum_b = 0, sum_aa = 0, sum_bb = 0, sum_ab = 0;
    for (std::size_t i = 0; i < blocks_a.size(); ++i) {
        sum_a += blocks_a[i];
        sum_b += blocks_b[i];
        sum_aa += blocks_a[i] * blocks_a[i];
        sum_bb += blocks_b[i] * blocks_b[i];
        sum_ab += blocks_a[i] * blocks_b[i];
    }
    const double m = double(blocks_a.size());
    const double covariance = sum_ab / m - (sum_a / m) * (sum_b / m);
    const double variance_a = std::max(0.0, sum_aa / m - (sum_a / m) * (sum_a / m));
    const double variance_b = std::max(0.0, sum_bb / m - (sum_b / m) * (sum_b / m));
    if (variance_a < 1e-9 || variance_b < 1e-9) {
        // A plain picture correlates only with another plain one.
        difference.block_correlation = variance_a < 1e-9 && variance_b < 1e-9 ? 1.0 : 0.0;
    } else {
        difference.block_correlation = covariance / std::sqrt(variance_a * variance_b);
    }
    return difference;
}

}  // namespace velkora::pdfium::testing
