// scanners.json and the TCP reachability test.

#include "velkora-work/scanning/known_scanners.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_base_fixture.hpp"

using namespace velkora;
using namespace velkora::scanning;
using namespace velkora::test_support;

namespace {

// Only the address is filled in, because the tests compare nothing but the addresses that come
// back from scanners.json.
std::vector<ScannerCaps> answered(const std::vector<std::string>& bases) {
    std::vector<ScannerCaps> found;
    for (const std::string& base : bases) found.push_back({base, "", "", {}});
    return found;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// A listening loopback socket on a free port.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero from `address{}`, so the system picks a free one at `bind`; it can
        // only be learned afterwards, through `getsockname`.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

}  // namespace

TEST(KnownScanners, NewestFirstAtMostEightWrittenWithTwoBlanks) {
    TempDir dir;
    const fs::path config = dir / "config";
    // Saving an empty list succeeds but creates no file.
    ASSERT_TRUE(save_known_scanners(config, {}));
    EXPECT_FALSE(fs::exists(config / "scanners.json"));

    ASSERT_TRUE(save_known_scanners(config, answered(numbered("http://old", 8))));
    ASSERT_TRUE(save_known_scanners(config, answered({"http://new/eSCL"})));
    std::vector<std::string> expected = {"http://new/eSCL"};
    for (const std::string& old : numbered("http://old", 7)) expected.push_back(old);
    EXPECT_EQ(load_known_scanners(config), expected);

    // Both addresses are already stored, so they move to the front in the order given instead of
    // appearing twice, and the other six keep their order.
    ASSERT_TRUE(save_known_scanners(config, answered({"http://old5", "http://new/eSCL"})));
    EXPECT_EQ(load_known_scanners(config),
              (std::vector<std::string>{"http://old5", "http://new/eSCL", "http://old1", "http://old2", "http://old3",
                                        "http://old4", "http://old6", "http://old7"}));

    // The limit also holds within one call: the ninth address is dropped, and nothing of the
    // earlier list remains.
    ASSERT_TRUE(save_known_scanners(config, answered(numbered("http://nine", 9))));
    EXPECT_EQ(load_known_scanners(config), numbered("http://nine", 8));
    ASSERT_TRUE(save_known_scanners(config, answered({"http://сканер/\"q\"\n"})));
    EXPECT_TRUE(
        read_text(config / "scanners.json").starts_with("[\n  \"http://сканер/\\\"q\\\"\\n\",\n  \"http://nine1\",\n"));
    EXPECT_TRUE(read_text(config / "scanners.json").ends_with("\"http://nine7\"\n]"));
}

TEST(KnownScanners, AFileThatIsNotAnArrayOfTextsReadsAsEmpty) {
    TempDir dir;
    // One element of the wrong type discards the whole list: the "a" of `["a", 1]` is not kept.
    for (const char* content : {"{\"a\":1}", "7", "[\"a\", 1]", "[\"a\"", ""}) {
        write_text(dir / "scanners.json", content);
        EXPECT_TRUE(load_known_scanners(dir.path()).empty()) << content;
    }
    EXPECT_TRUE(load_known_scanners(dir / "missing").empty());
    write_text(dir / "scanners.json", "[\"a\"]");
    ASSERT_TRUE(save_known_scanners(dir.path(), answered({"a"})));
    EXPECT_EQ(load_known_scanners(dir.path()), std::vector<std::string>{"a"});
}

TEST(KnownScanners, AFolderThatCannotBeWrittenIsAnError) {
    TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with.
    write_text(dir / "file", "x");
    auto saved = save_known_scanners(dir / "file" / "config", answered({"http://a/eSCL"}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), ErrorKind::System);
}

TEST(TcpProbe, ConnectsToHttpEndpointsOverIpv4Only) {
    // Nothing calls `accept`: the kernel completes the connections in the listen queue, which is
    // enough for a probe that only connects.
    const Listener listener;
    const std::string port = std::to_string(listener.port);
    EXPECT_TRUE(probe_tcp_endpoint("http://127.0.0.1:" + port + "/eSCL"));
    EXPECT_TRUE(probe_tcp_endpoint("http://localhost:" + port));
    // The port is listening, so this is refused for its scheme, not for want of a connection.
    EXPECT_FALSE(probe_tcp_endpoint("https://127.0.0.1:" + port + "/eSCL"));
    EXPECT_FALSE(probe_tcp_endpoint("http://[::1]:" + port + "/eSCL"));
    EXPECT_FALSE(probe_tcp_endpoint("127.0.0.1:" + port));
    // 99999 is above 65535, the highest TCP port.
    EXPECT_FALSE(probe_tcp_endpoint("http://127.0.0.1:99999/eSCL"));
    EXPECT_FALSE(probe_tcp_endpoint("http://:80/eSCL"));
    EXPECT_FALSE(probe_tcp_endpoint("http://"));
    // A well-formed address whose connection fails; this relies on nothing listening on port 1 of
    // the machine.
    EXPECT_FALSE(probe_tcp_endpoint("http://127.0.0.1:1/eSCL"));
}
