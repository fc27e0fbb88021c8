/*
 * Runs command-line PDF tools on a file and turns what they print or write into plain structs,
 * strings and JSON for the tests to compare. Most calls go through tool_output, which catches
 * standard output in a temporary folder; the calls whose tool writes files of its own start it
 * directly and read those files back. The output is then taken apart with regular expressions,
 * stream extraction, libpng or a JSON parser. A tool that exits with an error is recorded as a
 * test failure without stopping the test, so the parsers may still be given empty output. Calls
 * share no state.
 */
#include "outside_checks.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <png.h>

namespace velkora::pdf::testing {
namespace {

// Binary mode matters because pixel data and PDF files pass through here. A file that cannot be
// opened gives an empty string.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Standard output only: the error output of the tools is dropped.
std::string tool_output(const std::vector<std::string>& arguments) {
    TempFolder folder("velkora-tool");
    const auto out = folder / "out";
    EXPECT_EQ(velkora::testing::run_tool_to_file(arguments, out), 0) << arguments[0];
    // The bytes are read into the result before the folder goes out of scope.
    return read_bytes(out);
}

std::string unescape_xml(std::string text) {
    // The ampersand comes last, so that the & it yields cannot complete an entity handled before
    // it: &amp;lt; becomes &lt; and not <.
    const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), character);
    return text;
}

std::string page_argument(int page) { return std::to_string(page); }

}  // namespace

BoxedPage pdftotext_boxes(const std::string& path, int page) {
    const std::string xml = tool_output(
        {"pdftotext", "-q", "-bbox-layout", "-f", page_argument(page), "-l", page_argument(page), path, "-"});
    BoxedPage result;
    std::smatch match;
    // The page size is needed later to turn the y axis round; without a page element it stays 0 by
    // 0.
    if (std::regex_search(xml, match, std::regex(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re"))) {
        result.width = std::stod(match[1]);
        result.height = std::stod(match[2]);
    }
    // Coordinates may be negative, for words that begin off the page. The text can be matched up
    // to the next < because that character is escaped inside words.
    const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
        result.words.push_back(BoxedWord{unescape_xml((*it)[5]), std::stod((*it)[1]), std::stod((*it)[2]),
                                         std::stod((*it)[3]), std::stod((*it)[4])});
    return result;
}

PdfRect area_over(const BoxedWord& word, const BoxedPage& page) {
    // The tool measures y from the top and PDF from the bottom, so the word's lower edge y1 gives
    // the area's lower y. On a page 792 high, a word from y 100 to 112 gives an area from 679 to
    // 693.
    return PdfRect{word.x0 + 0.3, page.height - word.y1 - 1.0, word.x1 - 0.3, page.height - word.y0 + 1.0};
}

std::string mutool_text(const std::string& path) {
    return tool_output({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path});
}

std::string mutool_text(const std::string& path, int page) {
    return tool_output({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path, page_argument(page)});
}

std::string plain_text(const std::string& path) { return tool_output({"pdftotext", "-q", path, "-"}); }

std::vector<std::uint8_t> Rendering::at(double x, double y) const {
    // Points on or past an edge are moved to the nearest pixel, so x equal to the width reads the
    // last column. Rows count from the top: in a picture 200 high, y 150.5 lies 49.5 down, in row
    // 49. The picture must not be empty.
    const auto column = static_cast<std::uint32_t>(std::clamp(std::floor(x), 0.0, width - 1.0));
    const auto row = static_cast<std::uint32_t>(std::clamp(std::floor(height - y), 0.0, height - 1.0));
    const std::size_t at = (std::size_t{row} * width + column) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

Rendering pdftoppm_page(const std::string& path, int page) {
    // With no output name, pdftoppm writes the picture to standard output.
    const std::string ppm = tool_output(
        {"pdftoppm", "-r", "72", "-f", page_argument(page), "-l", page_argument(page), "-singlefile", path});
    Rendering rendering;
    std::istringstream header(ppm);
    std::string magic;
    int depth = 0;
    header >> magic >> rendering.width >> rendering.height >> depth;
    // Exactly one white-space byte separates the header from the pixels. Skipping more would
    // swallow pixels whose values happen to be white space.
    header.get();
    EXPECT_EQ(magic, "P6");
    const auto start = static_cast<std::size_t>(header.tellg());
    rendering.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end());
    EXPECT_EQ(rendering.rgb.size(), std::size_t{rendering.width} * rendering.height * 3);
    return rendering;
}

std::vector<ListedImage> pdfimages_list(const std::string& path) {
    std::istringstream lines(tool_output({"pdfimages", "-list", path}));
    std::vector<ListedImage> images;
    std::string line;
    // The first two lines are the column titles and the rule under them.
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedImage image;
        int number = 0, components = 0, bits = 0;
        std::string colour;
        // Reading stops at the encoding column, and the ones after it are ignored. A line that
        // does not fit the columns is left out.
        if (fields >> image.page >> number >> image.type >> image.width >> image.height >> colour >> components >>
            bits >> image.encoding)
            images.push_back(image);
    }
    return images;
}

std::vector<Picture> pdfimages_png(const std::string& path, int page) {
    TempFolder folder("velkora-pdfimages");
    EXPECT_EQ(velkora::testing::run_tool_to_file({"pdfimages", "-png", "-f", page_argument(page), "-l",
                                                  page_argument(page), path, (folder / "picture").string()}),
              0);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files.push_back(entry.path());
    // A directory is listed in no particular order; the numbers pdfimages puts in the names
    // restore the order of its list.
    std::sort(files.begin(), files.end());
    std::vector<Picture> pictures;
    for (const auto& file : files) {
        png_image image{};
        // libpng refuses the structure unless the version is set before the first call.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str())) {
            ADD_FAILURE() << "pdfimages wrote no PNG: " << file;
            continue;
        }
        const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
        // Setting the format asks libpng to convert to 8-bit grey or RGB, whatever the file holds.
        // It has to come before PNG_IMAGE_SIZE, which is worked out from it.
        image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
        Picture picture{image.width, image.height, colour ? 3u : 1u, {}};
        picture.samples.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means rows packed without padding, as Picture::sample expects.
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) << file;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

nlohmann::json qpdf_json(const std::string& path) {
    return nlohmann::json::parse(tool_output({"qpdf", "--json", path}));
}

const nlohmann::json& json_object(const nlohmann::json& dump, const std::string& reference) {
    // The first element of the "qpdf" array describes the dump and the second holds the objects.
    // Streams are stored there under "stream" instead of "value", so this lookup throws for them,
    // as it does for an unknown reference.
    return dump.at("qpdf").at(1).at("obj:" + reference).at("value");
}

std::string qdf_dump(const std::string& path) {
    TempFolder folder("velkora-qdf");
    const auto out = folder / "dump.pdf";
    // The qdf form undoes the general compression filters and writes objects singly, so keys and
    // strings can be searched for as text. qpdf also exits with a non-zero status for mere
    // warnings, and those fail here too.
    EXPECT_EQ(velkora::testing::run_tool_to_file({"qpdf", "--qdf", "--object-streams=disable", path, out.string()}), 0);
    return read_bytes(out);
}

}  // namespace velkora::pdf::testing
