/*
 * Runs a single test again inside its own Linux namespaces and starts the daemons that such a test
 * talks to. An environment variable tells the program whether it is the inner run; the outer run
 * first probes unshare, then starts this same program through it. The inner run calls
 * prepare_private_network before it starts a daemon, because the sockets lie under /run. The bus,
 * Avahi and CUPS classes write a configuration into the given folder, hold a Daemon and finish
 * construction only once a socket or a log line shows that it is ready. Avahi and its services
 * take their environment from the bus, so the bus comes first.
 */
#include "velkora-test-support/private_network.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "velkora-test-support/run_tool.hpp"

extern char** environ;

namespace velkora::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kStartTimeout{20};

// Runs one set-up command and turns a failure into an exception with the command and its output.
// run_tool gives -1 for a program that cannot start, so a missing tool throws as well.
void step(const std::vector<std::string>& argv) {
    const ToolResult run = run_tool(argv);
    if (run.exit_code != 0) {
        std::string command;
        for (const std::string& part : argv) command += part + " ";
        throw std::runtime_error(command + "failed: " + run.output);
    }
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives an empty text, not an error, so a log that does not exist
    // yet can be read too.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string this_program() {
    std::error_code error;
    // The link is resolved here, in the test program itself. Passed on as it stands,
    // /proc/self/exe would name whichever program opens it, such as unshare.
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("the test program's path is unknown: " + error.message());
    return path.string();
}

// The environment of this process with `changes` put over it.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        // Entries that `changes` replaces are left out, so a name does not occur twice with two
        // values. With PATH=/bin inherited and PATH=/x in `changes`, only PATH=/x is passed on.
        if (!changes.contains(name)) out.emplace_back(text);
    }
    for (const auto& [name, value] : changes) out.push_back(name + "=" + value);
    return out;
}

bool variable_set(std::string_view variable) {
    const char* value = std::getenv(std::string(variable).c_str());
    // Only the exact value "1" counts; an unset variable, an empty one or "true" means the outer
    // run.
    return value != nullptr && std::string_view(value) == "1";
}

// Whether `unshare` with these arguments may run a program.
bool unshare_allowed(const std::vector<std::string>& unshare, std::string& refusal) {
    // The probe runs `true` under the same arguments, so a refusal by the kernel shows up before
    // the test is started and is not mistaken for a failing test. `refusal` is overwritten on
    // success too.
    std::vector<std::string> probe = unshare;
    probe.push_back("true");
    const ToolResult tried = run_tool(probe);
    refusal = tried.output;
    return tried.exit_code == 0;
}

// Runs this test program again for the one test `name` under `unshare`, `variable` set to 1.
PrivateRun rerun_under(const std::vector<std::string>& unshare, std::string_view variable, const std::string& name) {
    // The command reads: env VARIABLE=1 unshare … program --gtest_filter=name. The variable is
    // what keeps the inner run from starting yet another one, so the test has to ask for it before
    // it calls the rerun function.
    std::vector<std::string> argv = {"env", std::string(variable) + "=1"};
    argv.insert(argv.end(), unshare.begin(), unshare.end());
    argv.push_back(this_program());
    argv.push_back("--gtest_filter=" + name);
    const ToolResult run = run_tool(argv);
    // False in the first field says that the test was started; the exit code and output are then
    // its own. The callers put true and -1 there when unshare was refused.
    return {false, run.exit_code, run.output};
}

}  // namespace

bool in_private_network() { return variable_set(kPrivateNetworkVariable); }

PrivateRun rerun_in_private_network(const std::string& name) {
    // A new PID namespace holds only the children of unshare, hence --fork; --mount-proc gives
    // them a /proc that matches. The forked program is process 1 there, so the kernel kills
    // daemons it leaves behind when it ends.
    const std::vector<std::string> unshare = {"unshare", "--net", "--mount", "--pid", "--fork", "--mount-proc"};
    if (std::string refusal; !unshare_allowed(unshare, refusal))
        return {true, -1, "no rights to make private namespaces (unshare --net --mount --pid): " + refusal};
    return rerun_under(unshare, kPrivateNetworkVariable, name);
}

bool in_private_mounts() { return variable_set(kPrivateMountsVariable); }

PrivateRun rerun_in_private_mounts(const std::string& name) {
    std::string refusal;
    // Plain unshare needs root rights, so the second try makes a user namespace in which the
    // caller is mapped to root. The first form that passes the probe is used; if both fail,
    // `refusal` holds the output of the second.
    for (std::vector<std::string> unshare : {std::vector<std::string>{"unshare", "--mount"},
                                             std::vector<std::string>{"unshare", "--map-root-user", "--mount"}})
        if (unshare_allowed(unshare, refusal)) return rerun_under(unshare, kPrivateMountsVariable, name);
    return {
        true, -1,
        "no rights to make a private mount namespace (unshare --mount, unshare --map-root-user --mount): " + refusal};
}

// Changes the namespaces of the calling process, so it belongs in the inner run. A new network
// namespace starts with its loopback down, and Avahi needs multicast on it. The tmpfs hides the
// host's /run, so the fixed socket paths below do not meet those of the system's daemons.
void prepare_private_network(const std::vector<std::string>& loopback_addresses) {
    step({"ip", "link", "set", "lo", "up"});
    step({"ip", "link", "set", "lo", "multicast", "on"});
    for (const std::string& address : loopback_addresses) step({"ip", "addr", "add", address, "dev", "lo"});
    step({"mount", "-t", "tmpfs", "tmpfs", "/run"});
}

// Asks `ready` before looking at the clock, so even a timeout of zero gives it one chance. With
// 100 ms it is asked at about 0, 50 and 100 ms; a slow `ready` can stretch the wait past the
// deadline. The steady clock keeps changes of the system time out of it.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Starts the program with no input and with its output in the log. An empty argv throws from at(0)
// before anything is started.
Daemon::Daemon(const std::vector<std::string>& argv, fs::path log,
               const std::map<std::string, std::string>& environment)
    : log_(std::move(log)), name_(argv.at(0)) {
    fs::create_directories(log_.parent_path());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating matters: a ready message left from an earlier run would satisfy wait_for_output
    // at once. Descriptor 2 is copied from 1 afterwards, so both share one file position and do
    // not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    // The pointers refer to the strings in `argv`, and those in `envp` to `env`; both have to stay
    // alive and unchanged until posix_spawnp returns.
    for (const std::string& part : argv) args.push_back(const_cast<char*>(part.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = environment_with(environment);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(name_ + " did not start: " + std::to_string(error));
}

Daemon::~Daemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // running() also collects the ended child, so a daemon that obeys SIGTERM leaves no zombie.
    // One that is still there after two seconds is killed, and the blocking wait collects it.
    if (!wait_until([this] { return !running(); }, std::chrono::seconds(2))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Daemon::running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    // Once the child is collected its number can be given to another process; -1 keeps the
    // destructor from signalling that one.
    pid_ = -1;
    return false;
}

std::string Daemon::output() const { return read_file(log_); }

void Daemon::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
    // An ended daemon stops the wait early instead of using up the timeout. The text is then
    // looked for once more, so a program that wrote it and ended still counts as ready.
    if (!wait_until([&] { return output().find(text) != std::string::npos || !running(); }, timeout) ||
        output().find(text) == std::string::npos)
        throw std::runtime_error(name_ + " is not ready (no \"" + std::string(text) + "\"): " + output());
}

PrivateSystemBus::PrivateSystemBus(const fs::path& folder) {
    fs::create_directories("/run/dbus");
    const fs::path config = folder / "system-bus.conf";
    write_file(config, R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)");
    // --nofork keeps the daemon in the process that Daemon started; after a fork into the
    // background, its pid would belong to a process that has already ended.
    daemon_ = std::make_unique<Daemon>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string()},
        folder / "dbus-daemon.log");
    if (!wait_until([] { return fs::exists("/run/dbus/system_bus_socket"); }, kStartTimeout))
        throw std::runtime_error("dbus-daemon made no socket: " + daemon_->output());
}

std::string PrivateSystemBus::address() const { return "unix:path=/run/dbus/system_bus_socket"; }

PrivateAvahi::PrivateAvahi(const fs::path& folder, const PrivateSystemBus& bus) {
    fs::create_directories("/run/avahi-daemon");
    const fs::path config = folder / "avahi-daemon.conf";
    write_file(config,
               "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
               "[wide-area]\nenable-wide-area=no\n"
               "[publish]\npublish-hinfo=no\npublish-workstation=no\npublish-addresses=yes\n");
    // Avahi is kept to the loopback interface by its configuration and finds the private bus
    // through the environment handed over here.
    daemon_ = std::make_unique<Daemon>(std::vector<std::string>{"avahi-daemon", "--no-drop-root", "--no-chroot",
                                                                "--no-rlimits", "-f", config.string()},
                                       folder / "avahi-daemon.log", bus.environment());
    daemon_->wait_for_output("Server startup complete", kStartTimeout);
}

AvahiService::AvahiService(const fs::path& folder, const PrivateSystemBus& bus, const std::string& name,
                           const std::string& type, int port, const std::vector<std::string>& txt) {
    std::vector<std::string> argv = {"avahi-publish", "-s", name, type, std::to_string(port)};
    argv.insert(argv.end(), txt.begin(), txt.end());
    // The port in the log's name keeps services in one folder apart: port 8080 writes
    // avahi-publish-8080.log. The service stays published while this process runs, so its life is
    // that of the object.
    daemon_ = std::make_unique<Daemon>(argv, folder / ("avahi-publish-" + std::to_string(port) + ".log"),
                                       bus.environment());
    daemon_->wait_for_output("Established under name", kStartTimeout);
}

PrivateCups::PrivateCups(const fs::path& folder) : folder_(folder) {
    fs::create_directories("/run/cups");
    for (const char* part : {"spool", "cache", "state", "logs", "root"}) fs::create_directories(folder / part);
    write_file(folder / "root" / "cupsd.conf",
               "Listen /run/cups/cups.sock\nBrowsing Off\nLogLevel warn\nWebInterface No\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Spool, cache, state and logs are all led into `folder`, so cupsd does not touch the system's
    // own queues and jobs.
    write_file(folder / "root" / "cups-files.conf",
               "User lp\nGroup lp\nSystemGroup root\nServerRoot " + (folder / "root").string() + "\nRequestRoot " +
                   (folder / "spool").string() + "\nCacheDir " + (folder / "cache").string() + "\nStateDir " +
                   (folder / "state").string() + "\nTempDir " + (folder / "spool").string() + "\nErrorLog " +
                   (folder / "logs" / "error_log").string() + "\nAccessLog " +
                   (folder / "logs" / "access_log").string() + "\nPageLog " + (folder / "logs" / "page_log").string() +
                   "\n");
    daemon_ = std::make_unique<Daemon>(
        std::vector<std::string>{"cupsd", "-f", "-c", (folder / "root" / "cupsd.conf").string(), "-s",
                                 (folder / "root" / "cups-files.conf").string()},
        folder / "cupsd.log");
    if (!wait_until([] { return fs::exists("/run/cups/cups.sock"); }, kStartTimeout))
        throw std::runtime_error("cupsd made no socket: " + daemon_->output() +
                                 read_file(folder / "logs" / "error_log"));
}

void PrivateCups::add_queue(const std::string& name, const std::string& device_uri) {
    // lpadmin reads -E after -p as "enable the queue and accept jobs"; before -p it would ask for
    // encryption, so the order counts.
    step({"env", "CUPS_SERVER=" + server(), "lpadmin", "-p", name, "-v", device_uri, "-E"});
}

void PrivateCups::add_queue(const std::string& name, const std::string& device_uri, const std::string& model) {
    step({"env", "CUPS_SERVER=" + server(), "lpadmin", "-p", name, "-E", "-v", device_uri, "-m", model});
}

}  // namespace velkora::testing
