// The scanner search with a real mDNS daemon and a real print server, each of the test's own,
// inside private network and mount namespaces (skipped where the machine gives no rights).

#include "velkora-test-support/private_network.hpp"

#include <gtest/gtest.h>

#include "commands/scanning/scanning_env.hpp"
#include "fake_escl_server.hpp"

using namespace velkora;
using namespace velkora::test_support;
using velkora::testing::in_private_network;

namespace {

// Joins suite and test name with a dot, the form gtest filters take, such as
// "PrivateNetwork.AnAnnouncedScannerIsFoundByMdns", so that the inner run can pick out this one
// test. It needs a running test: outside one, gtest has no current test info to give.
std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

// Runs the test body again inside the namespaces; outside, it reports the inner run.
#define VELKORA_IN_PRIVATE_NETWORK()                                                              \
    if (!in_private_network()) {                                                                  \
        const auto inner = velkora::testing::rerun_in_private_network(current_test_name());       \
        if (inner.refused) GTEST_SKIP() << inner.output;                                          \
        EXPECT_EQ(inner.exit_code, 0) << inner.output;                                            \
        if (inner.output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << inner.output; \
        return;                                                                                   \
    }

TEST(PrivateNetwork, AnAnnouncedScannerIsFoundByMdns) {
    // In the outer process the macro returns or skips, so everything below runs only inside the
    // namespaces. It has to stay the first statement, or the daemons and the server would also
    // start on the machine's own network.
    VELKORA_IN_PRIVATE_NETWORK();
    velkora::testing::prepare_private_network();
    TempDir dir;
    // Avahi is handed the bus and the service is handed both, so they are built in this order and
    // torn down in reverse.
    const velkora::testing::PrivateSystemBus bus(dir / "bus");
    const velkora::testing::PrivateAvahi avahi(dir / "avahi", bus);
    // Listens on every interface, since the search connects to whatever address mDNS reports and
    // not to one chosen here. It starts before the announcement, which needs its port.
    FakeEsclServer server(fake_scanner({}, "Fake Network Scanner"), "0.0.0.0");
    // The "ty" text differs on purpose from the scanner's own name: the device must be listed as
    // "Fake Network Scanner", which shows that the name comes from the scanner's answer and not
    // from the announcement. The "rs" path returns at the end of the device id.
    const velkora::testing::AvahiService service(dir / "avahi", bus, "Фейк", "_uscan._tcp", server.port(),
                                                 {"rs=/eSCL", "ty=Сканер по mDNS"});
    CmdOptions env = scanning_env(dir);
    // Laid over the scanning environment so that the command finds the private bus, and through it
    // this test's Avahi.
    for (const auto& [name, value] : bus.environment()) env.env[name] = value;
    const CmdRun run = run_cmd(dir, {command("scan_devices")}, env);
    ASSERT_EQ(run.answers.size(), 1u) << run.log;
    const Json& devices = run.answers[0]["ok"]["devices"];
    ASSERT_EQ(devices.size(), 1u) << run.answers[0] << run.log;
    EXPECT_EQ(devices[0]["name"], "Fake Network Scanner");
    // Only the port and path are compared, because the host part is whichever address mDNS
    // resolved.
    EXPECT_TRUE(devices[0]["id"].get<std::string>().ends_with(":" + std::to_string(server.port()) + "/eSCL"));
    EXPECT_NE(run.log.find("mDNS-сканеров 1, mDNS-принтеров 0, известных 0, принтеров системы 0"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("  mDNS-сканер: http://"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("mDNS недоступен"), std::string::npos) << run.log;
}

TEST(PrivateNetwork, APrinterOfTheSystemIsAskedForItsScanner) {
    VELKORA_IN_PRIVATE_NETWORK();
    velkora::testing::prepare_private_network({"10.77.0.1/32"});
    TempDir dir;
    velkora::testing::PrivateCups cups(dir / "cups");
    // The queue names port 8080 of the address set up above, where the fake scanner listens too.
    // The search has only this print URI to work out where a scanner may be.
    cups.add_queue("office", "ipp://10.77.0.1:8080/ipp/print");
    FakeEsclServer server(fake_scanner({}, "Fake Network Scanner"), "10.77.0.1", 8080);
    CmdOptions env = scanning_env(dir);
    for (const auto& [name, value] : cups.environment()) env.env[name] = value;
    const CmdRun run = run_cmd(dir, {command("scan_devices")}, env);
    ASSERT_EQ(run.answers.size(), 1u) << run.log;
    const Json& devices = run.answers[0]["ok"]["devices"];
    ASSERT_EQ(devices.size(), 1u) << run.answers[0] << run.log;
    EXPECT_EQ(devices[0]["id"], "escl:http://10.77.0.1:8080/eSCL");
    EXPECT_NE(run.log.find("принтеров системы 1"), std::string::npos) << run.log;
    // One queue gives two addresses to try: the host at the default HTTP port, where nothing
    // listens, and the host at the queue's own port 8080, which answers. The failed attempt is
    // logged and must not add a device or hide the other.
    EXPECT_NE(run.log.find("  принтер системы: http://10.77.0.1/eSCL — нет связи"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("  принтер системы: http://10.77.0.1:8080/eSCL — Fake Network Scanner ("), std::string::npos)
        << run.log;
}
