// Candidate base addresses, the capabilities document and the scanner records.

#include <gtest/gtest.h>

#include "velkora-work/scanning/escl_capabilities.hpp"

#include "fake_escl_server.hpp"

using namespace velkora;
using namespace velkora::scanning;
using Urls = std::vector<std::string>;

// An address with neither port nor path is tried on the default port, then on 631 and 8080. As
// soon as it names a port or a path, it yields one candidate.
TEST(EsclBaseUrls, FollowTheShapeOfTheAddress) {
    // The first case joins several slips: blanks around the address, a doubled scheme and trailing
    // slashes. A path that is given keeps its spelling, so /escl is not turned into /eSCL. The
    // colons inside the brackets of an IPv6 address do not count as a port. What is empty after
    // trimming gives no candidate.
    const std::vector<std::pair<std::string, Urls>> cases = {
        {"  http://http://scanner.lan///  ",
         {"http://scanner.lan/eSCL", "http://scanner.lan:631/eSCL", "http://scanner.lan:8080/eSCL"}},
        {"10.0.0.7:9095", {"http://10.0.0.7:9095/eSCL"}},
        {"http://10.0.0.7/escl/", {"http://10.0.0.7/escl"}},
        {"http://10.0.0.7:631/eSCL", {"http://10.0.0.7:631/eSCL"}},
        {"[fe80::1]", {"http://[fe80::1]/eSCL", "http://[fe80::1]:631/eSCL", "http://[fe80::1]:8080/eSCL"}},
        {"", {}},
        {"   ", {}},
        {"http://", {}},
        {"///", {}},
    };
    for (const auto& [address, urls] : cases) EXPECT_EQ(escl_base_urls(address), urls) << "«" << address << "»";
}

namespace {

// The ASSERT macros return from a void function and cannot be used in a helper with a result. A
// parse failure is therefore recorded with EXPECT_TRUE, and the caller goes on with an empty
// ScannerCaps. fallback is the name for a scanner that does not give one.
ScannerCaps parse(const std::string& xml, const std::string& fallback = "по адресу") {
    auto caps = parse_scanner_capabilities(xml, "http://h/eSCL", fallback);
    EXPECT_TRUE(caps) << caps.error();
    return caps.value_or(ScannerCaps{});
}

// The prefixes are bound to made-up namespaces, and some tests use elements without a prefix, so
// the parser has to go by the local name of an element.
const std::string kHead = R"(<?xml version="1.0"?><scan:ScannerCapabilities xmlns:scan="urn:s" xmlns:pwg="urn:p">)";
const std::string kTail = "</scan:ScannerCapabilities>";

}  // namespace

TEST(EsclCapabilities, SourcesComeInDocumentOrderWithTheirModesResolutionsAndSizes) {
    const ScannerCaps caps = parse(kHead + R"(
        <pwg:MakeAndModel>  </pwg:MakeAndModel><scan:UUID>ABCDEF01-0000</scan:UUID>
        <scan:Adf>
          <scan:AdfSimplexInputCaps>
            <scan:SettingProfiles>
              <scan:SettingProfile><scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode>
                <scan:ColorMode>RGB48</scan:ColorMode></scan:ColorModes></scan:SettingProfile>
              <scan:SettingProfile><scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode>
                <scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes></scan:SettingProfile>
            </scan:SettingProfiles>
            <scan:SupportedResolutions><scan:XResolutionRange><scan:Min>100</scan:Min><scan:Max>400</scan:Max>
              </scan:XResolutionRange></scan:SupportedResolutions>
            <scan:MaxWidth>+2550</scan:MaxWidth><scan:MaxHeight>-1</scan:MaxHeight>
          </scan:AdfSimplexInputCaps>
          <scan:AdfDuplexInputCaps>
            <pwg:DocumentFormat>application/pdf</pwg:DocumentFormat><scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>
            <pwg:DocumentFormat>application/pdf</pwg:DocumentFormat>
            <scan:XResolutionRange/>
            <scan:DiscreteResolution><scan:XResolution>75</scan:XResolution></scan:DiscreteResolution>
            <scan:DiscreteResolution><scan:YResolution>1200</scan:YResolution></scan:DiscreteResolution>
          </scan:AdfDuplexInputCaps>
        </scan:Adf>
        <Platen/>)" + kTail);
    // A MakeAndModel of nothing but blanks counts as missing, so the fallback name is used.
    EXPECT_EQ(caps.name, "по адресу");
    // The UUID is put into lower case, so that one scanner compares equal however its id is
    // written.
    EXPECT_EQ(caps.uuid, "abcdef01-0000");
    ASSERT_EQ(caps.inputs.size(), 3u);
    EXPECT_EQ(caps.inputs[0].source, InputSource::Feeder);
    // The modes of both profiles are joined in the order of first appearance; RGB24 is in both and
    // is listed once.
    EXPECT_EQ(caps.inputs[0].color_modes, (std::vector<std::string>{"RGB24", "RGB48", "Grayscale8"}));
    // A range is turned into the usual resolutions that lie within it: 100 to 400 leaves 150, 200
    // and 300, and the bounds themselves are not offered.
    EXPECT_EQ(caps.inputs[0].resolutions, (std::vector<std::uint32_t>{150, 200, 300}));
    // A leading plus sign is accepted in a number. The height of -1 is not usable and gives way to
    // 3508, the A4 height at 300 dpi.
    EXPECT_EQ(caps.inputs[0].max_width, 2550u);
    EXPECT_EQ(caps.inputs[0].max_height, 3508u);
    EXPECT_EQ(caps.inputs[1].source, InputSource::Duplex);
    // DocumentFormat and DocumentFormatExt feed one list, in document order and without the
    // repeated application/pdf.
    EXPECT_EQ(caps.inputs[1].formats, (std::vector<std::string>{"application/pdf", "image/jpeg"}));
    // 75 is stated as an XResolution, while 150 to 600 can only come from the range without
    // bounds, which excludes none of them. The entry that has just a YResolution of 1200 adds
    // nothing. The result is in ascending order although the range comes first in the document.
    EXPECT_EQ(caps.inputs[1].resolutions, (std::vector<std::uint32_t>{75, 150, 200, 300, 600}));
    // An empty Platen element still counts as a source, with no modes and the A4 size.
    EXPECT_EQ(caps.inputs[2].source, InputSource::Platen);
    EXPECT_TRUE(caps.inputs[2].color_modes.empty());
    EXPECT_EQ(caps.inputs[2].max_width, 2480u);
}

TEST(EsclCapabilities, RefusesWhatIsNotAUsableDocument) {
    // The second document has a Platen and would otherwise be usable, so its DOCTYPE alone is what
    // gets it refused. In the third, an Adf without input capabilities is no source. The texts are
    // compared by their beginning, as the first one goes on with the parser's own detail.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<html><body>", "ответ сканера не XML: "},
        {R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "e">]><x><Platen/></x>)",
         "ответ сканера не XML: объявление DOCTYPE не допускается"},
        {kHead + "<pwg:MakeAndModel>X</pwg:MakeAndModel><scan:Adf><scan:AdfOptions/></scan:Adf>" + kTail,
         "Сканер не сообщил ни одного источника"},
    };
    for (const auto& [xml, text] : cases) {
        auto caps = parse_scanner_capabilities(xml, "http://h/eSCL", "");
        ASSERT_FALSE(caps) << xml;
        EXPECT_TRUE(caps.error().text().starts_with(text)) << caps.error();
    }
}

TEST(EsclCapabilities, ReadsTheFirstElementOfANameOnly) {
    // The first MakeAndModel begins with a comment: it has no text, and a later one is not used.
    const ScannerCaps caps = parse(kHead +
                                       "<a><MakeAndModel><!--x-->A</MakeAndModel></a><MakeAndModel>B</MakeAndModel>"
                                       "<Platen><MaxWidth>99999999999</MaxWidth></Platen>" +
                                       kTail,
                                   "запасное");
    // The search stops at the first MakeAndModel in document order, even though that one is nested
    // inside another element and B would be readable.
    EXPECT_EQ(caps.name, "запасное");
    // 99999999999 does not fit into 32 bits (at most 4294967295). It is replaced by the A4 width
    // and neither wrapped nor cut to the maximum.
    EXPECT_EQ(caps.inputs[0].max_width, 2480u);
}

TEST(EsclCapabilities, SurvivesDeeplyNestedDocuments) {
    std::string xml = kHead + "<Platen>";
    // A walk that called itself for each level would need 200000 stack frames here and could
    // overflow the stack. The colour mode sits at the innermost level, so the parser has to get
    // all the way down to find it.
    for (int i = 0; i < 200000; ++i) xml += "<a>";
    xml += "<ColorMode>RGB24</ColorMode>";
    for (int i = 0; i < 200000; ++i) xml += "</a>";
    const ScannerCaps caps = parse(xml + "</Platen>" + kTail);
    EXPECT_EQ(caps.inputs[0].color_modes, std::vector<std::string>{"RGB24"});
}

TEST(ScanDevice, RecordsCarryTheLabelsAndKeysOfTheWire) {
    ScannerCaps caps{"http://10.0.0.7/eSCL", "МФУ", "", {}};
    // RGB48 has no label of its own and is there to show that the id stands in for it.
    caps.inputs.push_back(
        {{"RGB24", "Grayscale8", "BlackAndWhite1", "RGB48"}, {150, 300}, {}, 2480, 3508, InputSource::Platen});
    caps.inputs.push_back({{"Grayscale8"}, {300}, {}, 2480, 3508, InputSource::Duplex});
    const Json device = scan_device_json(scan_device_from_caps(caps));
    // The text is compared as a whole, so the order of the keys counts as well as their values.
    // The sizes and formats of the inputs and the UUID do not appear in it, and duplex is marked
    // as a feeder.
    EXPECT_EQ(dump_json(device),
              R"({"id":"escl:http://10.0.0.7/eSCL","name":"МФУ","via":"по сети","sources":[)"
              R"({"id":"platen","label":"Стекло","feeder":false,"modes":[{"id":"RGB24","label":"Цветной"},)"
              R"({"id":"Grayscale8","label":"Оттенки серого"},{"id":"BlackAndWhite1","label":"Чёрно-белый"},)"
              R"({"id":"RGB48","label":"RGB48"}],"resolutions":[150,300]},)"
              R"({"id":"duplex","label":"Податчик, две стороны","feeder":true,"modes":[{"id":"Grayscale8",)"
              R"("label":"Оттенки серого"}],"resolutions":[300]}]})");
    std::vector<std::string> keys;
    for (const auto& item : device.items()) keys.push_back(item.key());
    // The key lists in the code must name the same keys in the same order as the record; adding a
    // key to one side only fails here.
    EXPECT_EQ(keys, std::vector<std::string>(kScanDeviceKeys.begin(), kScanDeviceKeys.end()));
    keys.clear();
    for (const auto& item : device["sources"][0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, std::vector<std::string>(kScanSourceKeys.begin(), kScanSourceKeys.end()));
}

TEST(ScanDevice, SourceLabelsFollowTheirNames) {
    // "ADF Duplex" fits both the feeder and the two-sided label, and the two-sided one has to win.
    // Case does not matter, as Flatbed and feeder show, and an unknown name is its own label.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"platen", "Стекло"},
        {"Flatbed", "Стекло"},
        {"ADF Duplex", "Податчик, две стороны"},
        {"feeder", "Автоподатчик"},
        {"ADF Front", "Автоподатчик"},
        {"Automatic Document Feeder", "Автоподатчик"},
        {"Transparency", "Transparency"},
    };
    for (const auto& [id, label] : cases) EXPECT_EQ(source_label(id), label) << id;
    EXPECT_EQ(mode_label("Lineart"), "Чёрно-белый");
    // "color" is not among the known modes, so it comes back unchanged.
    EXPECT_EQ(mode_label("color"), "color");
}

TEST(EsclCapabilities, FetchesOverHttpAndNamesWhatWentWrong) {
    velkora::test_support::FakeScanner scanner;
    scanner.capabilities = velkora::test_support::fake_capabilities();
    {
        // The server takes its own copy of scanner, so the changes made to the variable further
        // down reach only the servers created after them.
        velkora::test_support::FakeEsclServer server(scanner);
        auto caps = fetch_scanner_capabilities(server.base(), "", {});
        ASSERT_TRUE(caps) << caps.error();
        EXPECT_EQ(caps->name, "Fake Scanner 3000");
        EXPECT_EQ(caps->uuid, "4509a320-00a0-008f-00b6-002507510eee");
        EXPECT_EQ(caps->inputs.size(), 2u);
    }
    scanner.capabilities_status = 404;
    velkora::test_support::FakeEsclServer missing(scanner);
    EXPECT_EQ(fetch_scanner_capabilities(missing.base(), "", {}).error(), "Сканер " + missing.base() + ": ответ 404");
    scanner.capabilities_status = 200;
    // At 11 MiB the answer is over the limit of 10. It is not XML either, so the expected text
    // also shows that the length is checked before parsing.
    scanner.capabilities = std::string(11 * 1024 * 1024, 'x');
    velkora::test_support::FakeEsclServer huge(scanner);
    EXPECT_EQ(fetch_scanner_capabilities(huge.base(), "", {}).error(), "ответ длиннее 10 МиБ");
    // The markup is well formed, but the bytes FF and FE never occur in UTF-8, so the encoding has
    // to be checked by itself.
    scanner.capabilities = "<x>\xff\xfe</x>";
    velkora::test_support::FakeEsclServer latin(scanner);
    EXPECT_EQ(fetch_scanner_capabilities(latin.base(), "", {}).error(), "ответ не в кодировке UTF-8");
    // Port 1 on the loopback is expected to have no listener, so the connection is refused
    // quickly. What follows the colon is the reason for the failure, so only the beginning is
    // compared.
    const std::string closed = "http://127.0.0.1:1/eSCL";
    EXPECT_TRUE(
        fetch_scanner_capabilities(closed, "", {}).error().text().starts_with("Сканер " + closed + " не отвечает: "));
}
