// The job request's document, the job's address, the page's extension and JPEG density.

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-work/scanning/escl_job.hpp"

#include "app_base_fixture.hpp"
#include "scan_settings_text.hpp"

using namespace velkora;
using namespace velkora::scanning;

namespace {

// The defaults describe an A4 area in pixels at 300 dpi, 2480 by 3508. An empty format list stands
// for a scanner that names none.
InputCaps input(InputSource source, std::vector<std::string> formats = {}, std::uint32_t width = 2480,
                std::uint32_t height = 3508) {
    return InputCaps{{"RGB24"}, {300}, std::move(formats), width, height, source};
}

// Splits on line feeds and keeps the last piece even when it is empty, so a closing line feed
// would show up as one more line and break the count of twelve.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

}  // namespace

TEST(ScanSettings, IsTheTwelveLineDocument) {
    // The glass is larger than A4, 2550 by 4200, yet the expected document asks for 2480 by 3508:
    // the region is cut to A4.
    const std::string document = scan_settings_document(input(InputSource::Platen, {"image/jpeg"}, 2550, 4200),
                                                        ScanParams{"escl:x", "platen", "RGB24", 300});
    EXPECT_EQ(document, velkora::test_support::kPlatenRgb300Settings);
}

TEST(ScanSettings, FollowsTheSourceTheModeAndTheFormats) {
    const std::string duplex = scan_settings_document(input(InputSource::Duplex, {"application/pdf"}, 2000, 3000),
                                                      ScanParams{"escl:x", "duplex", "A&B<C>", 150});
    // The area is smaller than A4 here, so the scanner's own limits are used. The mode holds XML's
    // special characters to show that it is escaped.
    const auto parts = lines(duplex);
    ASSERT_EQ(parts.size(), 12u);
    EXPECT_NE(parts[4].find("<pwg:Width>2000</pwg:Width><pwg:Height>3000</pwg:Height>"), std::string::npos);
    EXPECT_EQ(parts[5], "<pwg:InputSource>Feeder</pwg:InputSource><scan:Duplex>true</scan:Duplex>");
    EXPECT_EQ(parts[6], "<scan:ColorMode>A&amp;B&lt;C&gt;</scan:ColorMode>");
    EXPECT_EQ(parts[9], "<pwg:DocumentFormat>application/pdf</pwg:DocumentFormat>");
    // With no formats listed the request falls back to JPEG.
    const auto feeder = lines(
        scan_settings_document(input(InputSource::Feeder), ScanParams{"escl:x", "feeder", "RGB24", 300}));
    EXPECT_EQ(feeder[5], "<pwg:InputSource>Feeder</pwg:InputSource>");
    EXPECT_EQ(feeder[10], "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>");
    // The document is well-formed XML for an outside reader.
    velkora::test_support::TempDir dir;
    velkora::test_support::write_text(dir / "settings.xml", duplex);
    // With --noout xmllint prints nothing but errors, and it exits with 0 only if the document
    // parses.
    const auto checked = velkora::testing::run_tool({"xmllint", "--noout", (dir / "settings.xml").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    // The names are matched by case: "Feeder" is not recognised and falls back to the platen.
    EXPECT_EQ(source_kind("Feeder"), InputSource::Platen);
    EXPECT_EQ(source_kind("duplex"), InputSource::Duplex);
}

TEST(JobAddress, KeepsTheBasesOriginAndTakesTheLocationsPath) {
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
        {"http://10.0.0.7:8080/eSCL", "http://10.0.0.99/eSCL/ScanJobs/7/", "http://10.0.0.7:8080/eSCL/ScanJobs/7"},
        {"http://10.0.0.7:8080/eSCL", "/eSCL/ScanJobs/7", "http://10.0.0.7:8080/eSCL/ScanJobs/7"},
        {"http://10.0.0.7/eSCL", "eSCL/ScanJobs/7//", "http://10.0.0.7/eSCL/ScanJobs/7"},
        {"http://10.0.0.7/eSCL", "http://other", "http://10.0.0.7"},
        // Without the leading "/" the rest would become the address's user and host.
        {"http://10.0.0.7/eSCL", "@evil.example/x", "http://10.0.0.7/@evil.example/x"},
        {"http://10.0.0.7/eSCL", "/eSCL/ScanJobs/7 x", std::nullopt},
        {"http://10.0.0.7/eSCL", "/eSCL/Задание", std::nullopt},
        {"http://10.0.0.7/eSCL", "", std::nullopt},
    };
    for (const auto& [base, location, address] : cases) EXPECT_EQ(job_address(base, location), address) << location;
}

TEST(JpegDensity, IsSetInTheJfifHeaderOrAddedAsOne) {
    // The length is passed explicitly because the data may hold zero bytes, which would end a
    // plain literal early.
    std::string bare("\xFF\xD8\xFF\xDB\x00\x43", 6);
    set_jpeg_density(bare, 300);
    // The new header takes 18 bytes right after the two-byte start marker: 6 + 18 = 24. Its
    // densities are big-endian, 0x012C = 300, and the unit byte 1 means dots per inch.
    EXPECT_EQ(bare.size(), 24u);
    EXPECT_EQ(bare.substr(2, 18),
              std::string("\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 18));

    // A JFIF header at position 6 (after a first segment of its own): units and densities change.
    std::string framed("\xFF\xD8\xFF\xE1\x00\x02JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // 600 is 0x0258. The unit at offset 13 and the densities at 14 to 17 are overwritten in place,
    // so the size stays 20.
    set_jpeg_density(framed, 600);
    EXPECT_EQ(framed.size(), 20u);
    EXPECT_EQ(framed[13], '\x01');
    EXPECT_EQ(framed.substr(14, 4), std::string("\x02\x58\x02\x58", 4));

    // The header breaks off before the unit and density bytes, so there is nothing to overwrite,
    // and no second header is added.
    std::string cut("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
    const std::string before = cut;
    set_jpeg_density(cut, 300);
    EXPECT_EQ(cut, before);

    std::string huge("\xFF\xD8", 2);
    // A density field has two bytes and ends at 65535, so 70000 does not fit and 300 is written
    // instead.
    set_jpeg_density(huge, 70000);
    EXPECT_EQ(huge.substr(14, 2), std::string("\x01\x2C", 2));
}

TEST(PageExtension, ComesFromTheFirstBytes) {
    EXPECT_EQ(page_extension(std::string("\xFF\xD8\xFF", 3)), "jpg");
    EXPECT_EQ(page_extension("%PDF-1.7"), "pdf");
    EXPECT_EQ(page_extension("\x89PNG"), "png");
    // PNG is the answer for whatever is not recognised, including a cut PDF signature and an empty
    // page.
    EXPECT_EQ(page_extension("%PD"), "png");
    EXPECT_EQ(page_extension(""), "png");
}
