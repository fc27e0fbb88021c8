#pragma once
// Tests that need real network services of their own (an mDNS daemon, a print server) run
// inside private namespaces: the test program runs the one test again under
// `unshare --net --mount --pid --fork --mount-proc`, where the network has only a loopback
// interface of its own, /run is a fresh tmpfs, and every process the test starts ends with it.
// Inside, the helpers below start a system bus, avahi-daemon, published services and cupsd, each
// with its settings in the test's folder, and never touch the machine's own services.
//
// A test body:
//     if (!velkora::testing::in_private_network()) {
//         const auto run = velkora::testing::rerun_in_private_network(current_test_name());
//         if (run.refused) GTEST_SKIP() << run.output;
//         ... EXPECT_EQ(run.exit_code, 0) << run.output; return;
//     }
//     velkora::testing::prepare_private_network({"10.77.0.1/32"});
//     velkora::testing::PrivateSystemBus bus(folder / "bus");
//     velkora::testing::PrivateAvahi avahi(folder / "avahi", bus);
//
// The helpers throw std::runtime_error with the failing step and its output.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::testing {

inline constexpr std::string_view kPrivateNetworkVariable = "VELKORA_PRIVATE_NETWORK";

// True inside the namespaces that rerun_in_private_network made.
bool in_private_network();

struct PrivateRun {
    bool refused = false;  // the namespaces could not be made: `output` says why
    int exit_code = -1;
    std::string output;  // the inner run's standard output and error
};

// Runs this test program again for the one test `name` ("Suite.Test") inside the namespaces.
PrivateRun rerun_in_private_network(const std::string& name);

// A test that mounts what it needs (a small tmpfs, say) runs again the same way in a mount
// namespace of its own: `unshare --mount` as root, else `unshare --map-root-user --mount`. Its
// mounts go with it. Refused where neither is allowed.
inline constexpr std::string_view kPrivateMountsVariable = "VELKORA_PRIVATE_MOUNTS";
bool in_private_mounts();
PrivateRun rerun_in_private_mounts(const std::string& name);

// Inside: the loopback interface up with multicast and the given extra addresses
// ("10.77.0.1/32"), and a tmpfs on /run.
void prepare_private_network(const std::vector<std::string>& loopback_addresses = {});

// Checks `ready` every 50 ms until it answers true or `timeout` passes.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

// A program started for the test, its output in a file; ended (SIGTERM, then SIGKILL after 2 s)
// and reaped when the value goes.
class Daemon {
public:
    Daemon(const std::vector<std::string>& argv, std::filesystem::path log,
           const std::map<std::string, std::string>& environment = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool running();
    std::string output() const;
    // Waits until the output holds `text`; throws, with the output, when it does not in time.
    void wait_for_output(std::string_view text, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
    std::string name_;
};

// dbus-daemon as the system bus, with a policy that allows everything, at
// /run/dbus/system_bus_socket.
class PrivateSystemBus {
public:
    explicit PrivateSystemBus(const std::filesystem::path& folder);
    // "unix:path=/run/dbus/system_bus_socket", for DBUS_SYSTEM_BUS_ADDRESS.
    std::string address() const;
    std::map<std::string, std::string> environment() const { return {{"DBUS_SYSTEM_BUS_ADDRESS", address()}}; }

private:
    std::unique_ptr<Daemon> daemon_;
};

// avahi-daemon on that bus: IPv4 on the loopback interface, nothing published of its own.
class PrivateAvahi {
public:
    PrivateAvahi(const std::filesystem::path& folder, const PrivateSystemBus& bus);

private:
    std::unique_ptr<Daemon> daemon_;
};

// One service published with `avahi-publish -s`, once it is established.
class AvahiService {
public:
    AvahiService(const std::filesystem::path& folder, const PrivateSystemBus& bus, const std::string& name,
                 const std::string& type, int port, const std::vector<std::string>& txt);

private:
    std::unique_ptr<Daemon> daemon_;
};

// cupsd with its configuration, spool and logs in `folder`, listening on /run/cups/cups.sock
// only, sharing and browsing nothing.
class PrivateCups {
public:
    explicit PrivateCups(const std::filesystem::path& folder);
    // The server for CUPS_SERVER.
    std::string server() const { return "/run/cups/cups.sock"; }
    std::map<std::string, std::string> environment() const { return {{"CUPS_SERVER", server()}}; }
    // An enabled queue for the device address (lpadmin -p NAME -v URI -E).
    void add_queue(const std::string& name, const std::string& device_uri);
    // The same with the printer's model (lpadmin -m MODEL), such as "everywhere" for an IPP
    // printer that describes itself.
    void add_queue(const std::string& name, const std::string& device_uri, const std::string& model);

private:
    std::filesystem::path folder_;
    std::unique_ptr<Daemon> daemon_;
};

}  // namespace velkora::testing
