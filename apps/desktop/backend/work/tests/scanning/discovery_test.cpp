// The pieces of the scanner search, and the search itself without an mDNS daemon: remembered
// addresses and printer hosts against loopback scanners.

#include "velkora-work/scanning/discovery.hpp"

#include <gtest/gtest.h>

#include "velkora-work/scanning/known_scanners.hpp"
#include "velkora-work/scanning/printer_hosts.hpp"
#include "velkora-work/scanning/scanner_search.hpp"

#include "app_base_fixture.hpp"
#include "fake_escl_server.hpp"

using namespace velkora;
using namespace velkora::scanning;
using namespace velkora::test_support;

TEST(PrinterHosts, AreTheHostsOfUsablePrinterAddresses) {
    // An empty result means the address gives no host to probe. The scheme, user, port, path,
    // query and outer spaces are stripped; loopback names, IPv6 literals, mDNS service names and
    // schemes such as ftp or usb are refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ipp://10.0.0.5:631/ipp/print", "10.0.0.5"},
        {" 10.0.0.6:9100 ", "10.0.0.6"},
        {"socket://user@printer.lan:9100?x", "printer.lan"},
        {"ftp://10.0.0.7/", ""},
        {"localhost", ""},
        {"ipp://127.0.0.1:631/", ""},
        {"ipp://[fe80::1%25eth0]:631/", ""},
        {"ipp://[2001:db8::1]/", ""},
        {"dnssd://Printer._ipp._tcp.local/", ""},
        {"ipps://Printer._ipps._tcp.local/", ""},
        {"usb://Maker/Model", ""},
        {"", ""},
    };
    for (const auto& [address, host] : cases) EXPECT_EQ(printer_host(address), host) << address;
    // The list comes back sorted and without repeats: b is given twice and before a, yet the
    // result is a, b. The refused localhost leaves no empty entry behind.
    EXPECT_EQ(printer_hosts({"ipp://b:631/", "socket://b:9100", "lpd://a/q", "localhost"}),
              (std::vector<std::string>{"a", "b"}));
}

TEST(MdnsEntries, BuildTheBaseAddressAndNameFromTheService) {
    using Txt = std::map<std::string, std::optional<std::string>>;
    // Fixes the service's name, address and port, so that the cases differ only in the tag and the
    // TXT records.
    const auto entry = [](std::string tag, Txt txt) {
        return mdns_service_entry({std::move(tag), "Офис МФУ._uscan._tcp.local", "10.0.0.9", 8080, std::move(txt)});
    };
    // The trailing slash of rs is dropped, so a path can be appended to the base address without
    // doubling it.
    EXPECT_EQ(entry("_uscan", {{"rs", "/eSCL/"}, {"ty", "HP Office"}}).url, "http://10.0.0.9:8080/eSCL");
    EXPECT_EQ(entry("_uscan", {{"rs", "/eSCL/"}, {"ty", "HP Office"}}).name, "HP Office");
    // With no TXT records the path falls back to eSCL, and the name to the part of the service
    // name before its type.
    EXPECT_EQ(entry("_uscan", {}).url, "http://10.0.0.9:8080/eSCL");
    EXPECT_EQ(entry("_uscan", {}).name, "Офис МФУ");
    // A key that is present without a value counts as empty, unlike a missing key: the fallbacks
    // for the path and the name are not used.
    EXPECT_EQ(entry("_uscan", {{"rs", std::nullopt}, {"ty", std::nullopt}}).url, "http://10.0.0.9:8080/");
    EXPECT_EQ(entry("_uscan", {{"rs", std::nullopt}, {"ty", std::nullopt}}).name, "");
    // For a printer service rs is the print queue's path, so it is ignored and eSCL is used.
    EXPECT_EQ(entry("_ipp", {{"rs", "ipp/print"}}).url, "http://10.0.0.9:8080/eSCL");
    EXPECT_EQ(entry("_ipp", {}).key, "_ippОфис МФУ._uscan._tcp.local");
}

TEST(Candidates, AreSortedByKindAndProbeEachBaseAddressOnce) {
    std::set<std::string> seen{"a"};
    std::vector<std::string> urls = {"a", "b", "b", "c"};
    // The result tells whether anything is left to probe. Here a is already seen and the second b
    // is a repeat, so b and c remain; both calls share the set, which is why b alone gives false
    // next.
    EXPECT_TRUE(drop_known_hosts(seen, urls));
    EXPECT_EQ(urls, (std::vector<std::string>{"b", "c"}));
    std::vector<std::string> repeated = {"b"};
    EXPECT_FALSE(drop_known_hosts(seen, repeated));

    const std::vector<MdnsServiceEntry> mdns = {{"_ippx", "P", "http://10.0.0.1:631/eSCL", "_ipp"},
                                                {"_uscanx", "S", "http://10.0.0.2:80/eSCL", "_uscan"}};
    const auto candidates = build_candidates(mdns, {"http://10.0.0.2:80/eSCL", "http://10.0.0.3/eSCL"}, {"10.0.0.1"});
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0].kind, CandidateKind::MdnsScanner);  // by kind first, then by key
    EXPECT_EQ(candidates[1].kind, CandidateKind::MdnsPrinter);
    EXPECT_EQ(candidates[2].urls, std::vector<std::string>{"http://10.0.0.3/eSCL"});
    EXPECT_EQ(candidates[3].kind, CandidateKind::SystemPrinter);
    // A bare printer host says nothing about where its scanner listens, so one candidate carries
    // two addresses: the default HTTP port and 8080.
    EXPECT_EQ(candidates[3].urls, (std::vector<std::string>{"http://10.0.0.1/eSCL", "http://10.0.0.1:8080/eSCL"}));
}

namespace {

// No mDNS daemon, no printers of the machine, no SANE device: only what the test gives.
struct Isolated {
    // Must stay the first member: the ones below build their paths from it as they are initialised
    // in order, and it is destroyed after them.
    TempDir dir;
    // Points the system bus at a socket that is not there, which leads to the "Daemon not running"
    // line the tests expect in the log.
    ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()};
    ScopedEnv cups{"CUPS_SERVER", (dir / "no-cups.sock").string()};
    ScopedEnv sane{"SANE_CONFIG_DIR", (dir / "sane").string()};
    // SANE reads the backends to load from dll.conf, so an empty one leaves it with none.
    Isolated() { write_text(dir / "sane" / "dll.conf", ""); }
};

// Replaces only the printer lookup and keeps the real services for the rest. The hosts are
// captured by copy, because the returned object outlives the argument. They also bypass the
// address filter, so loopback hosts can be used.
DiscoveryServices with_printer_hosts(std::vector<std::string> hosts) {
    DiscoveryServices services = system_discovery_services();
    services.printer_hosts = [hosts](std::stop_token) { return hosts; };
    return services;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(Discovery, WithoutAnMdnsDaemonProbesRememberedAddressesAndPrinterHosts) {
    Isolated isolated;
    FakeEsclServer server(fake_scanner());
    const std::string port = std::to_string(server.port());
    const std::string silent = "http://127.0.0.1:1/eSCL";
    // The same scanner as a remembered address and under another name as a printer host: one
    // device, known by its UUID.
    const DiscoveryResult result = discover_scanners({silent, server.base(), "scanner.lan"}, {},
                                                     with_printer_hosts({"localhost:" + port}));
    ASSERT_FALSE(result.logs.empty());
    EXPECT_EQ(result.logs[0], "mDNS недоступен: Daemon not running");
    EXPECT_TRUE(result.logs[1].starts_with("сканеры: поиск "));
    // The counts are of what was asked, not of what answered: three remembered addresses and one
    // printer host, although two of the four lead to the same scanner.
    EXPECT_TRUE(result.logs[1].ends_with(" с; mDNS-сканеров 0, mDNS-принтеров 0, известных 3, принтеров системы 1"))
        << result.logs[1];
    // Searched without waiting for mDNS.
    EXPECT_LT(std::stod(result.logs[1].substr(std::string("сканеры: поиск ").size())), 6.0);
    EXPECT_TRUE(has_line(result.logs, "  известный: " + silent + " — нет связи"));
    EXPECT_TRUE(has_line(result.logs, "  известный: scanner.lan — нет связи"));
    // The scanner answered at both of its addresses and is logged for each; only the device list
    // below merges the two.
    EXPECT_EQ(
        std::count_if(result.logs.begin(), result.logs.end(),
                      [](const std::string& line) { return line.find("Fake Scanner 3000 (") != std::string::npos; }),
        2);
    ASSERT_EQ(result.devices.size(), 1u);
    // The id comes from the remembered address and not from the localhost one found through the
    // printer host.
    EXPECT_EQ(result.devices[0].id, "escl:" + server.base());
    EXPECT_EQ(result.found[0].base, server.base());
    // One silent remembered address is enough to set this, even though another one answered.
    EXPECT_TRUE(result.known_silent);
    EXPECT_TRUE(result.logs.back().starts_with("сканеры: найдено 1 за ")) << result.logs.back();
}

TEST(Discovery, ASilentRememberedScannerGivesTheNoteAndLeavesTheFile) {
    Isolated isolated;
    const fs::path config = isolated.dir / "config";
    write_text(config / "scanners.json", "[\n  \"http://127.0.0.1:1/eSCL\"\n]");
    // The clock stands still at 0, so every log line starts with 00:00:00 and can be compared
    // whole.
    const auto log = LogSink::open(
        isolated.dir / "logs", [] { return 0; }, -1);
    const ScanDeviceList list = scan_devices_task(config, *log, {}, with_printer_hosts({}));
    EXPECT_TRUE(list.devices.empty());
    EXPECT_EQ(list.note, std::string(kKnownScannerSilentNote));
    // A failed search must not forget the scanner: the file stays the same byte for byte, line
    // breaks included.
    EXPECT_EQ(read_text(config / "scanners.json"), "[\n  \"http://127.0.0.1:1/eSCL\"\n]");
    const std::vector<std::string> lines = lines_of(read_text(isolated.dir / "logs" / "velkora.log"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "00:00:00 mDNS недоступен: Daemon not running");
    EXPECT_EQ(lines[2], "00:00:00   известный: http://127.0.0.1:1/eSCL — нет связи");
    EXPECT_EQ(
        dump_json(scan_device_list_json(list)),
        R"({"devices":[],"note":"Знакомое МФУ сейчас не отвечает: оно выключено, спит глубоким сном или в другой сети."})");
}

TEST(Discovery, AnsweringScannersAreRememberedFirst) {
    Isolated isolated;
    FakeEsclServer server(fake_scanner());
    const fs::path config = isolated.dir / "config";
    write_text(config / "scanners.json", "[\"http://old/eSCL\"]");
    const auto log = LogSink::open(
        isolated.dir / "logs", [] { return 0; }, -1);
    const ScanDeviceList list = scan_devices_task(config, *log, {},
                                                  with_printer_hosts({"127.0.0.1:" + std::to_string(server.port())}));
    ASSERT_EQ(list.devices.size(), 1u);
    // The old address is silent here too, but the note is left out once a device has been found.
    EXPECT_EQ(list.note, std::nullopt);
    // The scanner that answered goes to the front, and the silent address is kept behind it.
    EXPECT_EQ(load_known_scanners(config), (std::vector<std::string>{server.base(), "http://old/eSCL"}));
}
