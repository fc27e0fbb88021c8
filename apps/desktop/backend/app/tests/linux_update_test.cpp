/*
 * Exercises the Linux update path from a feed answer to the package tool's command line, along
 * with the helpers that read os-release, compare versions and build the install command. UpdateRun
 * ties the parts together: a loopback HTTPS server, a freshly made minisign key and a harness
 * whose package tool is a recording stub. A typical test calls offer(), then update_check_linux,
 * then hands the record to update_install_linux; that order matters, because an install is refused
 * unless its record matches the last check. Tests spoil the package, signature or feed between
 * those steps. The served state is shared with the server's threads and guarded by one mutex. The
 * minisign program must be installed.
 */
#include "velkora-work/updates/linux_update.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include "velkora-test-support/scripted_server.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"

using namespace velkora;
using namespace velkora::test_support;

// ID is matched as a whole value, with or without quotes, and ID_LIKE is a space-separated list to
// fall back on. An ID of "astra-derivative" is unknown, yet "debian astra" in ID_LIKE still gives
// Astra through its second word. Keys that merely begin with ID or ID_LIKE must not count, and
// plain Debian yields no distribution.
TEST(LinuxUpdate, DistributionFromOsRelease) {
    struct Case {
        std::string_view text;
        std::optional<Distribution> distribution;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Astra Linux\"\nID=astra\nID_LIKE=debian\n", Distribution::Astra},
        {"NAME=\"ALT Workstation\"\nID=altlinux\n", Distribution::Alt},
        {"ID=\"redos\"\nVERSION_ID=7.3\n", Distribution::RedOs},
        {"ID=debian\nVERSION_ID=\"12\"\n", std::nullopt},
        {"ID=astra-derivative\nID_LIKE=\"debian astra\"\n", Distribution::Astra},
        {"IDENTITY=astra\nID_LIKEWISE=redos\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(distribution_from_os_release(c.text), c.distribution) << c.text;
}

TEST(LinuxUpdate, LaterVersions) {
    EXPECT_TRUE(is_later_version("0.9.3", "0.9.2"));
    EXPECT_TRUE(is_later_version("0.10.0", "0.9.2"));
    EXPECT_TRUE(is_later_version("1", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.2", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.2.0", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.1", "0.9.2"));
    EXPECT_FALSE(is_later_version("1.0-beta", "0.9.2"));
    EXPECT_FALSE(is_later_version("", "0.9.2"));
    EXPECT_FALSE(is_later_version("1..0", "0.9.2"));
}

namespace {

// Gives lowercase hex, two characters a byte with the high half first: 0xa7 becomes "a7". A
// SHA-256 digest of 32 bytes therefore makes 64 characters, the form that offer() puts in the feed
// record.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// A TLS server on 127.0.0.1 with a certificate made for this test run.
class UpdateServer {
public:
    // The certificate files must exist before SSLServer is built, since it loads them in its
    // constructor. The handlers capture `this` and run on the server's own threads, so they take
    // lock_ before touching anything a test may change.
    explicit UpdateServer(const fs::path& dir) {
        const velkora::testing::Certificate made = velkora::testing::self_signed_certificate(dir);
        cert_ = made.certificate;
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), made.key.c_str());
        server_->Get(R"(/api/v1/updates/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(lock_);
            // All three routes log their path here in order of arrival, which lets tests prove
            // that a command reached the server or stayed away from it.
            requests_.push_back(req.path);
            res.status = feed_status_;
            if (!feed_body_.empty()) res.set_content(feed_body_, "application/json");
        });
        server_->Get("/packages/velkora.deb", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(lock_);
            requests_.push_back(req.path);
            // The content provider set up here runs after this handler returns, when the guard has
            // already let go of lock_.
            if (stall_) return stalling_package(res);
            res.set_content(package_, "application/octet-stream");
        });
        // A route pattern has to match the whole path, so a request for the signature does not
        // land in the package route above.
        server_->Get("/packages/velkora.deb.minisig", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(lock_);
            requests_.push_back(req.path);
            if (signature_) res.set_content(*signature_, "text/plain");
            else res.status = 404;
        });
        // Binding is separate from listening so that the port the system picked is known before
        // the thread starts, and base() can be used as soon as the constructor ends. A failed bind
        // throws while thread_ is still empty, so there is nothing to join.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ < 0) throw std::runtime_error("no port for the test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // A stop before the loop runs is lost and the join waits for ever: the loop runs first.
        while (!server_->is_running()) std::this_thread::yield();
    }
    // Order matters: a stalled download is woken first, then the loop is stopped and joined.
    // Without the release, the join could wait until the stalled provider's own 60-second limit.
    // The inner block drops lock_ before the join, because a handler or provider still finishing
    // needs that mutex.
    ~UpdateServer() {
        {
            std::lock_guard guard(lock_);
            released_ = true;
        }
        released_changed_.notify_all();
        server_->stop();
        thread_.join();
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const fs::path& cert() const { return cert_; }

    // Replaces the answer for all later feed requests, whatever distribution, architecture or
    // version their path names. An empty body sends the status alone, as the 204 and 500 cases do.
    void feed(int status, std::string body) {
        std::lock_guard guard(lock_);
        feed_status_ = status;
        feed_body_ = std::move(body);
    }
    // Changes the served bytes alone. The feed record and signature keep describing the earlier
    // package, which is how a damaged download is staged.
    void package(std::string bytes) {
        std::lock_guard guard(lock_);
        package_ = std::move(bytes);
    }
    // The signature file served beside the package; none answers 404.
    void signature(std::optional<std::string> text) {
        std::lock_guard guard(lock_);
        signature_ = std::move(text);
    }
    // The package's first bytes are sent, then nothing until the server ends.
    void stall() {
        std::lock_guard guard(lock_);
        stall_ = true;
    }
    // Turns true once the provider has written its first part and is about to wait. A test polls
    // it to know that a download is truly under way.
    bool stalling() {
        std::lock_guard guard(lock_);
        return stalled_;
    }
    std::vector<std::string> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    // Expects the caller to hold lock_, since it reads package_ directly. The whole size is
    // announced but a quarter is sent: a 2 MiB package gives 512 KiB and then silence. The lambda
    // keeps its own copy of that quarter, so it needs no lock while writing.
    void stalling_package(httplib::Response& res) {
        const std::size_t size = package_.size();
        res.set_content_provider(
            size, "application/octet-stream",
            [this, first = package_.substr(0, size / 4)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write(first.data(), first.size());
                std::unique_lock guard(lock_);
                stalled_ = true;
                // Waiting gives lock_ back, so stalling(), requests() and the destructor can still
                // take it. The predicate covers a release that came before the wait began.
                // Returning false then breaks off the response short of its announced size.
                released_changed_.wait_for(guard, std::chrono::seconds(60), [this] { return released_; });
                return false;
            });
    }

    fs::path cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the feed, package, signature, stall flags and request log below. cert_ and port_ are
    // set before the thread starts and not changed later, so base() and cert() read them without
    // it.
    std::mutex lock_;
    // Until a test calls feed() or offer(), the feed answers 204, meaning no update.
    int feed_status_ = 204;
    std::string feed_body_;
    std::string package_;
    std::optional<std::string> signature_;
    bool stall_ = false;
    bool stalled_ = false;
    bool released_ = false;
    std::condition_variable released_changed_;
    std::vector<std::string> requests_;
};

// Each group of up to 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a closing NUL,
// hence the extra byte in the buffer. For 7 bytes the buffer is 4 * 3 + 1 = 13 long; the call
// returns 12, and the resize cuts the NUL off.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A minisign key pair made for the test by Debian's minisign, without a password.
struct SigningKey {
    fs::path secret;
    std::string config_text;  // the Base64 of the public key file, as the configuration holds it

    // Writes name.key and name.pub into `dir`. minisign will not overwrite an existing secret key,
    // so keys made in one directory need different names, as "release", "other" and "mirror" are.
    // -W leaves out the password, so later signing does not stop at a prompt.
    SigningKey(const fs::path& dir, std::string_view name) : secret(dir / (std::string(name) + ".key")) {
        const fs::path pub = dir / (std::string(name) + ".pub");
        const std::string command = "minisign -G -W -p '" + pub.string() + "' -s '" + secret.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -G failed");
        config_text = base64(read_text(pub));
    }

    // The signature file of `bytes` with the trusted comment `comment`; `legacy` signs the bytes
    // themselves instead of their digest.
    std::string sign(const fs::path& dir, const std::string& bytes, const std::string& comment,
                     bool legacy = false) const {
        // The file name is the same for every call, so a new signature replaces the one before it.
        // The result is returned as text, and earlier results stay valid.
        const fs::path file = dir / "to-sign.deb";
        write_text(file, bytes);
        const std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret.string() +
                                    "' -m '" + file.string() + "' -t '" + comment + "' >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -S failed");
        return read_text(fs::path(file.string() + ".minisig"));
    }
};

// A run of the update commands against the test server; the package tool is never started.
struct UpdateRun {
    TempDir dir;
    // Keeps a proxy set in the developer's environment from being used for requests to the
    // loopback server.
    ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
    UpdateServer server{dir.path()};
    SigningKey key{dir.path(), "release"};
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> installed_bytes;  // the package file as the tool saw it
    int tool_status = 0;
    std::string tool_errors;  // what the package tool writes to standard error
    // Optional because the configuration needs the server's address and the key's text first; it
    // also lets a test put a harness with another configuration in its place.
    std::optional<Harness> h;

    explicit UpdateRun(std::string_view os_release = "ID=astra\n", bool trust_server = true) {
        write_text(dir / "os-release", os_release);
        fs::create_directories(dir / "downloads");
        UpdateConfig config;
        config.service_base = server.base();
        // Without this file the self-signed certificate has nothing to vouch for it, and the
        // connection fails.
        if (trust_server) config.ca_file = server.cert();
        config.os_release = dir / "os-release";
        config.download_parent = dir / "downloads";
        config.public_key = key.config_text;
        // Stands in for the real tool by noting the command line and answering with tool_status
        // and tool_errors. Both are read at the time of the call, so a test may set them after
        // construction. The capture of `this` ties the harness to this object's address.
        config.run_package_tool =
            [this](const std::vector<std::string>& argv) -> std::expected<PackageToolRun, std::error_code> {
            runs.push_back(argv);
            // The package path is the last argument. Its bytes must be read now, because the
            // download folder is removed before the install command answers.
            installed_bytes.push_back(read_text(argv.back()));
            return PackageToolRun{tool_status, tool_errors};
        };
        h.emplace(std::vector<std::string>{"velkora"}, std::move(config));
    }

    // Serves `package`, its signature for this version on Astra, and a feed record that describes it.
    Json offer(const std::string& package, std::string version = "0.10.0") {
        server.package(package);
        server.signature(key.sign(dir.path(), package, "velkora " + version + " astra x86_64"));
        Json record = Json::object();
        record["version"] = version;
        record["notes"] = "Исправления";
        record["pubDate"] = "2025-01-31T10:00:00Z";
        record["url"] = server.base() + "/packages/velkora.deb";
        record["sha256"] = sha256_hex(package);
        record["size"] = package.size();
        record["package"] = "velkora";
        server.feed(200, dump_json(record));
        return record;
    }
};

}  // namespace

// The refusal comes from os-release alone: the server sees no request and the package tool is not
// run.
TEST(LinuxUpdate, OtherSystemsAreToldWhereUpdatesComeFromAndRefuseToInstall) {
    UpdateRun run("ID=debian\n");
    const auto checked = run.h->call("update_check_linux");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), ErrorKind::UpdateFromSystemPackages);
    EXPECT_EQ(checked.error(), "Здесь обновления Велкоры приходят с пакетами дистрибутива");
    EXPECT_TRUE(run.server.requests().empty());
    // The record is read first: optional members may be left out, "url" may not.
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", {{"version", "1.0"}, {"url", "x"}}}}).error(),
              "Обновление этим способом — только для Astra, Альта и РЕД ОС");
    EXPECT_TRUE(run.runs.empty());
}

TEST(LinuxUpdate, CheckReadsTheFeedOfThisSystem) {
    UpdateRun run;
    const Json record = run.offer(std::string(1000, 'p'));
    EXPECT_EQ(run.h->call("update_check_linux").value(), record);
    // The path carries distribution, architecture and the running version, in that order. This is
    // also where 0.9.2 shows as the version that offers are compared with.
    EXPECT_EQ(run.server.requests(), std::vector<std::string>{"/api/v1/updates/astra/x86_64/0.9.2"});

    // Three answers mean "nothing to install" and give null, not an error: status 204, a JSON
    // null, and a complete record whose version is not later than the running 0.9.2.
    run.server.feed(204, "");
    EXPECT_EQ(run.h->call("update_check_linux").value(), Json(nullptr));
    run.server.feed(200, "null");
    EXPECT_EQ(run.h->call("update_check_linux").value(), Json(nullptr));
    run.offer("p", "0.9.2");
    EXPECT_EQ(run.h->call("update_check_linux").value(), Json(nullptr));
}

TEST(LinuxUpdate, CheckRefusesUnusableAnswers) {
    UpdateRun run;
    Json record = run.offer("package");
    // Serves an altered record with status 200 and checks again. Each case starts from a copy of
    // the good record, so one fault is tested at a time.
    auto check_with = [&](const Json& changed) {
        run.server.feed(200, dump_json(changed));
        return run.h->call("update_check_linux");
    };
    Json foreign = record;
    foreign["url"] = "https://mirror.example/velkora.deb";
    EXPECT_EQ(check_with(foreign).error(),
              "сервер обновлений предложил пакет с чужого адреса: https://mirror.example/velkora.deb");
    Json plain = record;
    plain["url"] = "http" + record["url"].get<std::string>().substr(5);
    EXPECT_TRUE(check_with(plain).error().text().starts_with("сервер обновлений предложил пакет с чужого адреса"));
    Json unsized = record;
    unsized.erase("size");
    EXPECT_EQ(check_with(unsized).error(), "сервер обновлений не сообщил размер и контрольную сумму пакета");
    // A checksum that is present but too short to be SHA-256 counts the same as a missing one.
    Json no_sum = record;
    no_sum["sha256"] = "abc";
    EXPECT_EQ(check_with(no_sum).error(), "сервер обновлений не сообщил размер и контрольную сумму пакета");
    // Why the answer does not read is said in Russian; the reader's own words go to the log.
    run.server.feed(200, "{\"version\": 1}");
    const auto shaped = run.h->call("update_check_linux");
    EXPECT_EQ(shaped.error(), "ответ сервера обновлений не читается: данные не того вида");
    EXPECT_NE(shaped.error().log_detail().find("version"), std::string::npos) << shaped.error().log_detail();
    run.server.feed(200, "<html>");
    EXPECT_EQ(run.h->call("update_check_linux").error(),
              "ответ сервера обновлений не читается: ошибка синтаксиса в строке 1, позиции 1");
    run.server.feed(500, "");
    EXPECT_EQ(run.h->call("update_check_linux").error(), "сервер обновлений ответил кодом 500");
}

// The TLS handshake fails before any HTTP request is sent, so no handler runs and the request log
// stays empty.
TEST(LinuxUpdate, AServerTheSystemDoesNotTrustIsNotAsked) {
    UpdateRun run("ID=astra\n", false);
    run.offer("package");
    const auto result = run.h->call("update_check_linux");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with("сервер обновлений недоступен: ")) << result.error();
    EXPECT_TRUE(run.server.requests().empty());
}

// Walks the whole successful path. The package is 700 KiB (716,800 bytes), large enough that
// progress is reported in several steps.
TEST(LinuxUpdate, InstallDownloadsChecksAndRunsThePackageTool) {
    UpdateRun run;
    const std::string package(700 * 1024, 'x');
    const Json record = run.offer(package);
    ASSERT_TRUE(run.h->call("update_check_linux"));
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).value(), Json(nullptr));

    ASSERT_EQ(run.runs.size(), 1u);
    const auto& argv = run.runs[0];
    ASSERT_EQ(argv.size(), 5u);
    // Compares everything but the last argument, which is the package path in a randomly named
    // folder and is checked by its beginning and end.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.end() - 1),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"}));
    EXPECT_TRUE(argv[4].starts_with((run.dir / "downloads" / "velkora-update-").string()));
    EXPECT_TRUE(argv[4].ends_with("/velkora-update.deb"));
    EXPECT_EQ(run.installed_bytes[0], package);
    // The private download folder is gone afterwards.
    EXPECT_TRUE(fs::is_empty(run.dir / "downloads"));

    const auto events = run.h->shell.events();
    ASSERT_GE(events.size(), 3u);
    std::uint64_t last_done = 0;
    // Progress must start at 0, never go back and end at the full size, with the same total
    // throughout. Equal neighbouring values are allowed; the number of events is not fixed beyond
    // the minimum of three.
    for (const auto& e : events) {
        EXPECT_EQ(e.name, "update-progress");
        EXPECT_EQ(e.payload["total"], package.size());
        EXPECT_GE(e.payload["done"].get<std::uint64_t>(), last_done);
        last_done = e.payload["done"].get<std::uint64_t>();
    }
    EXPECT_EQ(events.front().payload["done"], 0);
    EXPECT_EQ(last_done, package.size());

    // The offer is used up by a successful install.
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
}

// First an install with no check before it, then a check followed by altered records. All are
// refused with the same error, before any download.
TEST(LinuxUpdate, InstallAcceptsOnlyTheRecordOfTheLastCheck) {
    UpdateRun run;
    Json record = run.offer("package");
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
    ASSERT_TRUE(run.h->call("update_check_linux"));
    for (const char* key : {"url", "sha256", "version"}) {
        Json changed = record;
        // One added "0" keeps the member a string but makes it differ from the checked record: the
        // version becomes "0.10.00" and the checksum 65 characters long.
        changed[key] = record[key].get<std::string>() + "0";
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", changed}}).error(),
                  error_template(ErrorKind::UpdateRecordChanged))
            << key;
    }
    Json bigger = record;
    // The size is a number, so it is changed separately; the real package has 7 bytes.
    bigger["size"] = 10'000'000;
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", bigger}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
    EXPECT_EQ(run.server.requests().size(), 1u);  // only the check reached the server
    EXPECT_TRUE(run.runs.empty());
}

TEST(LinuxUpdate, ADamagedDownloadIsNotInstalled) {
    // "packagf" has the right length of 7 bytes and fails by its checksum; "package and more" is
    // longer than announced. Both are reported as damage, not as a bad signature, although the
    // signature no longer fits either.
    for (std::string served : {std::string("packagf"), std::string("package and more")}) {
        UpdateRun run;
        const Json record = run.offer("package");
        ASSERT_TRUE(run.h->call("update_check_linux"));
        // Swapped after the check, so the accepted record still describes the original bytes.
        run.server.package(served);
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
                  error_template(ErrorKind::UpdatePackageDamaged))
            << served;
        EXPECT_TRUE(run.runs.empty());
        EXPECT_TRUE(fs::is_empty(run.dir / "downloads"));
    }
}

TEST(LinuxUpdate, PackageToolOutcomes) {
    struct Case {
        int status;
        std::string errors;
        std::string text;
    };
    // apt's and dpkg's own reason is their error line, not the package's path that dpkg ends with;
    // without one, the last line that says something.
    const std::string apt_errors =
        "Reading package lists...\nE: Unable to correct problems, you have held broken packages.\n\n  \n";
    // The reason spans two lines here: the error line ends in a colon and the indented line after
    // it says what is wrong. The expected message joins them with a single space.
    const std::string dpkg_errors =
        "dpkg: error processing archive /tmp/velkora-update-1/velkora-update.deb (--install):\n"
        " package architecture (arm64) does not match system (amd64)\n"
        "Errors were encountered while processing:\n"
        " /tmp/velkora-update-1/velkora-update.deb\n";
    // Several error lines compete in this text. The first, from dpkg-deb, names the cause; the
    // later dpkg and "E:" lines report the failure that followed from it.
    const std::string apt_over_dpkg =
        "dpkg-deb: error: '/tmp/u/velkora-update.deb' is not a Debian format archive\n"
        "dpkg: error processing archive /tmp/u/velkora-update.deb (--install):\n"
        " dpkg-deb --control subprocess returned error exit status 2\n"
        "Errors were encountered while processing:\n /tmp/u/velkora-update.deb\n"
        "E: Sub-process /usr/bin/dpkg returned an error code (1)\n";
    // 126 and 127 are pkexec's own codes, for a dismissed password dialog and for missing
    // authorisation, and get their own messages. Other codes are reported with the tool's reason
    // in «» when there is one; output of blanks alone gives the code without a quotation.
    const Case cases[] = {
        {126, "", std::string(error_template(ErrorKind::UpdateAuthDismissed))},
        {127, "", std::string(error_template(ErrorKind::UpdateNotAuthorized))},
        {100, " \n", "Пакет не установлен: apt-get завершился с кодом 100"},
        {100, apt_errors,
         "Пакет не установлен: apt-get завершился с кодом 100: «E: Unable to correct problems, you have held broken "
         "packages.»"},
        {100, dpkg_errors,
         "Пакет не установлен: apt-get завершился с кодом 100: «dpkg: error processing archive "
         "/tmp/velkora-update-1/velkora-update.deb (--install): package architecture (arm64) does not match system "
         "(amd64)»"},
        {100, apt_over_dpkg,
         "Пакет не установлен: apt-get завершился с кодом 100: «dpkg-deb: error: '/tmp/u/velkora-update.deb' is not a "
         "Debian format archive»"},
        {1, "Transaction failed\n  \n", "Пакет не установлен: apt-get завершился с кодом 1: «Transaction failed»"},
    };
    for (const Case& c : cases) {
        // A new run for each case, since an offer belongs to the check that made it and the stub's
        // outcome is set per run.
        UpdateRun run;
        const Json record = run.offer("package");
        ASSERT_TRUE(run.h->call("update_check_linux"));
        run.tool_status = c.status;
        run.tool_errors = c.errors;
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(), c.text);
    }
}

// Tests the command builder directly, because offer() signs and describes packages for Astra.
TEST(LinuxUpdate, RedOsInstallsWithDnf) {
    EXPECT_EQ(
        install_command(Distribution::RedOs, "/tmp/u/velkora-update.rpm"),
        (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/dnf", "install", "-y", "/tmp/u/velkora-update.rpm"}));
}

// Each case breaks one thing in an otherwise valid offer. All must end in the same message, with
// the tool not started and the download folder empty.
TEST(LinuxUpdate, OnlyAPackageSignedForThisVersionAndSystemIsInstalled) {
    const std::string package(300 * 1024, 'v');
    struct Case {
        std::string name;
        std::function<void(UpdateRun&, Json&)> change;
    };
    // Replaces the served signature with one made by the right key, so a refusal can come only
    // from the comment or from the legacy form.
    const auto signed_as = [&](UpdateRun& run, const std::string& comment, bool legacy = false) {
        run.server.signature(run.key.sign(run.dir.path(), package, comment, legacy));
    };
    const Case cases[] = {
        {"no signature", [](UpdateRun& run, Json&) { run.server.signature(std::nullopt); }},
        {"another key",
         [&](UpdateRun& run, Json&) {
             const SigningKey other(run.dir.path(), "other");
             run.server.signature(other.sign(run.dir.path(), package, "velkora 0.10.0 astra x86_64"));
         }},
        // The feed and the package both changed, so the checksum holds and only the signature tells.
        {"one changed byte",
         [&](UpdateRun& run, Json& record) {
             std::string changed = package;
             changed[1000] = 'w';
             run.server.package(changed);
             record["sha256"] = sha256_hex(changed);
             run.server.feed(200, dump_json(record));
         }},
        {"another version in the comment",
         [&](UpdateRun& run, Json&) { signed_as(run, "velkora 0.10.1 astra x86_64"); }},
        {"another system in the comment",
         [&](UpdateRun& run, Json&) { signed_as(run, "velkora 0.10.0 redos x86_64"); }},
        {"a signature of the bytes themselves",
         [&](UpdateRun& run, Json&) { signed_as(run, "velkora 0.10.0 astra x86_64", true); }},
        {"a signature file that is too large",
         [&](UpdateRun& run, Json&) {
             // The signature itself is valid and 5000 line breaks follow it, so the refusal is
             // about the file's size and not its content.
             run.server.signature(run.key.sign(run.dir.path(), package, "velkora 0.10.0 astra x86_64") +
                                  std::string(5000, '\n'));
         }},
        {"a signature file that is not one", [](UpdateRun& run, Json&) { run.server.signature("подпись"); }},
    };
    for (const Case& c : cases) {
        UpdateRun run;
        Json record = run.offer(package);
        c.change(run, record);
        // The check passes in all these cases, even with no signature on the server: signatures
        // are judged at install time.
        ASSERT_TRUE(run.h->call("update_check_linux")) << c.name;
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
                  "Пакет не подписан ключом Велкоры")
            << c.name;
        EXPECT_TRUE(run.runs.empty()) << c.name;
        EXPECT_TRUE(fs::is_empty(run.dir / "downloads")) << c.name;
    }
}

TEST(LinuxUpdate, AnUnusableBuiltInKeyInstallsNothing) {
    UpdateRun run;
    UpdateConfig config;
    config.service_base = run.server.base();
    config.ca_file = run.server.cert();
    config.os_release = run.dir / "os-release";
    config.download_parent = run.dir / "downloads";
    config.public_key = "";
    config.run_package_tool =
        [&](const std::vector<std::string>& argv) -> std::expected<PackageToolRun, std::error_code> {
        run.runs.push_back(argv);
        return PackageToolRun{};
    };
    // Replaces the harness that the constructor built. The server and signing key stay the same,
    // so the offer below is fully valid and the configured key is what makes the install fail.
    run.h.emplace(std::vector<std::string>{"velkora"}, std::move(config));
    const Json record = run.offer("package");
    ASSERT_TRUE(run.h->call("update_check_linux"));
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(), "Пакет не подписан ключом Велкоры");
    EXPECT_TRUE(run.runs.empty());
}

// The administrator's key replaces the built-in one: a mirror's packages signed with it install,
// the project's no longer do; a policy file others may change is not read. A key in another form
// than the Base64 of the whole key file (the "RW…" line that minisign -G prints) is logged as
// unreadable and passed over.
TEST(LinuxUpdate, ThePolicyKeySettingDecidesWhichSignatureCounts) {
    const std::string package(64 * 1024, 'm');
    enum class Setting { None, KeyFile, KeyLine };
    struct Case {
        std::string name;
        Setting setting;
        // `trusted` chooses the policy file's permissions; `signed_by_mirror` chooses whose
        // signature is served. An `error` of nullopt means that the install must succeed.
        bool trusted, signed_by_mirror;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"the mirror's package under its key", Setting::KeyFile, true, true, std::nullopt},
        {"the project's package under the mirror's key", Setting::KeyFile, true, false,
         "Пакет не подписан ключом Велкоры"},
        {"the mirror's key in a file others may change", Setting::KeyFile, false, true,
         "Пакет не подписан ключом Велкоры"},
        {"the mirror's package without the setting", Setting::None, true, true, "Пакет не подписан ключом Велкоры"},
        {"the project's package beside the mirror's key line", Setting::KeyLine, true, false, std::nullopt},
        {"the mirror's package under its key line", Setting::KeyLine, true, true, "Пакет не подписан ключом Велкоры"},
    };
    for (const Case& c : cases) {
        UpdateRun run;
        const SigningKey mirror(run.dir.path(), "mirror");
        // The policy lives in the harness's machine-wide folder, which may not exist yet, so it is
        // created first.
        const fs::path policy = *run.h->folders.resolver->machine / "ai-policy.json";
        fs::create_directories(policy.parent_path());
        Json setting = Json::object();
        if (c.setting == Setting::KeyFile) setting["updatePublicKey"] = mirror.config_text;
        // The second line of the .pub file is the bare key; the first is minisign's comment line.
        if (c.setting == Setting::KeyLine)
            setting["updatePublicKey"] = lines_of(read_text(run.dir / "mirror.pub")).at(1);
        write_text(policy, dump_json(setting));
        // With 0666 other users could write the file, so its setting is ignored and the built-in
        // key still decides.
        fs::permissions(policy, c.trusted ? fs::perms(0644) : fs::perms(0666));
        const Json record = run.offer(package);
        // The mirror signs the same trusted comment as the project would, so the key is the only
        // difference. Otherwise the signature set by offer() stays in place.
        if (c.signed_by_mirror)
            run.server.signature(mirror.sign(run.dir.path(), package, "velkora 0.10.0 astra x86_64"));
        ASSERT_TRUE(run.h->call("update_check_linux")) << c.name;
        const auto installed = run.h->call("update_install_linux", Json{{"info", record}});
        if (c.error) {
            EXPECT_EQ(installed.error(), *c.error) << c.name;
            EXPECT_TRUE(run.runs.empty()) << c.name;
        } else {
            EXPECT_TRUE(installed) << c.name << ": " << installed.error();
            EXPECT_EQ(run.runs.size(), 1u) << c.name;
        }
        // The log line must appear for the key-line form and for no other case; a file passed over
        // for its permissions does not produce it.
        const std::string unreadable =
            "обновление: ключ updatePublicKey в " + policy.string() +
            " не читается: нужен Base64 всего файла открытого ключа minisign, не строка «RW…»";
        EXPECT_EQ(read_text(run.h->folders.log_file()).find(unreadable) != std::string::npos,
                  c.setting == Setting::KeyLine)
            << c.name;
    }
}

// The install is dispatched without waiting, so that this thread can stop it in the middle. The
// stall guarantees that the download cannot finish first.
TEST(LinuxUpdate, AStopEndsTheDownloadAtOnce) {
    UpdateRun run;
    const Json record = run.offer(std::string(2 * 1024 * 1024, 's'));
    ASSERT_TRUE(run.h->call("update_check_linux"));
    run.server.stall();
    std::promise<CommandResult> answered;
    auto answer = answered.get_future();
    run.h->dispatcher->dispatch("update_install_linux", Json{{"info", record}},
                                [&answered](CommandResult r) { answered.set_value(std::move(r)); });
    while (!run.server.stalling()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(run.h->state().work.jobs.status(update_job_key()), JobStatus::Running);

    const auto stopped_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.h->state().work.jobs.request_stop(update_job_key()));
    // The server would hold the download for a minute; the stop does not wait for it.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          stopped_at);
    std::cout << "the install answered " << ms.count() << " ms after the stop\n";
    EXPECT_EQ(answer.get().error(), "Пакет не загрузился: загрузка остановлена");
    EXPECT_TRUE(run.runs.empty());
    EXPECT_TRUE(fs::is_empty(run.dir / "downloads"));
    // The job must be back to Idle, not left Running, once the command has answered.
    EXPECT_EQ(run.h->state().work.jobs.status(update_job_key()), JobStatus::Idle);
}
