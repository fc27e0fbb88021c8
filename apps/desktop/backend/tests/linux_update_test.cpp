/*
 * Checks the Linux update commands from the feed request to the start of the package tool. Reading
 * the distribution, comparing versions and building the install command are tested as plain
 * functions; the other tests use a local TLS server and a callback in place of the tool. A test
 * puts a package and its record on the server, calls the check, and hands the record back to the
 * install command. The order matters, because an install is accepted only for the record that the
 * last check returned.
 */
#include "velkora/commands/linux_update.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "test_support.hpp"
#include "velkora-test-support/scripted_server.hpp"

using namespace velkora;
using namespace velkora::test_support;

TEST(LinuxUpdate, DistributionFromOsRelease) {
    struct Case {
        std::string_view text;
        std::optional<Distribution> distribution;
    };
    // ID has to match as a whole, and ID_LIKE is searched word by word: "astra-derivative" alone
    // names no known system, but the second word of "debian astra" does. Keys must match exactly
    // too, so IDENTITY and ID_LIKEWISE are ignored.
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
    // Parts are compared as numbers: 10 is greater than 9, whereas a comparison of text would put
    // "0.10.0" before "0.9.2".
    EXPECT_TRUE(is_later_version("0.10.0", "0.9.2"));
    EXPECT_TRUE(is_later_version("1", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.2", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.2.0", "0.9.2"));
    EXPECT_FALSE(is_later_version("0.9.1", "0.9.2"));
    // Text that is not made of numbers between dots is never later, even where its leading number
    // is greater. A malformed version thus leads to no offer.
    EXPECT_FALSE(is_later_version("1.0-beta", "0.9.2"));
    EXPECT_FALSE(is_later_version("", "0.9.2"));
    EXPECT_FALSE(is_later_version("1..0", "0.9.2"));
}

namespace {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The call sets length to the bytes really written, 32 for SHA-256, while the buffer has room
    // for the longest digest. The result is 64 lowercase hex digits.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: a byte 0xa7 gives 'a' and then '7'.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// A TLS server on 127.0.0.1 with a certificate made for this test run.
class UpdateServer {
public:
    // The port is bound before the thread starts, so base() is valid as soon as the constructor
    // returns. If binding fails, the exception leaves before there is a thread that would need a
    // join.
    explicit UpdateServer(const fs::path& dir) {
        const velkora::testing::Certificate made = velkora::testing::self_signed_certificate(dir);
        cert_ = made.certificate;
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), made.key.c_str());
        // The handlers run on the server's threads while the test changes the answers, so each
        // takes the lock. The pattern accepts any path below the prefix and records it, which lets
        // a test check the exact address that was asked for.
        server_->Get(R"(/api/v1/updates/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(lock_);
            requests_.push_back(req.path);
            res.status = feed_status_;
            // An empty body is left out altogether, so a 204 or a 500 goes out with its status
            // only.
            if (!feed_body_.empty()) res.set_content(feed_body_, "application/json");
        });
        server_->Get("/packages/velkora.deb", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(lock_);
            requests_.push_back(req.path);
            res.set_content(package_, "application/octet-stream");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ < 0) throw std::runtime_error("no port for the test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // A stop before the loop runs is lost and the join waits for ever: the loop runs first.
        while (!server_->is_running()) std::this_thread::yield();
    }
    ~UpdateServer() {
        // The stop makes the listening call return, so the join can finish. The join has to come
        // before the members go, as the handlers use them, and destroying a running std::thread
        // ends the program.
        server_->stop();
        thread_.join();
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const fs::path& cert() const { return cert_; }

    void feed(int status, std::string body) {
        std::lock_guard guard(lock_);
        feed_status_ = status;
        feed_body_ = std::move(body);
    }
    void package(std::string bytes) {
        std::lock_guard guard(lock_);
        package_ = std::move(bytes);
    }
    std::vector<std::string> requests() {
        // The list is copied under the lock, so the caller can read it while the server goes on
        // recording.
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    fs::path cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the answer fields and the request list below. The port and the certificate path need
    // no lock, as they are set before the server thread starts.
    std::mutex lock_;
    int feed_status_ = 204;
    std::string feed_body_;
    std::string package_;
    std::vector<std::string> requests_;
};

// A run of the update commands against the test server; the package tool is never started.
struct UpdateRun {
    // The order of the members matters: the server needs the folder for its certificate, and
    // destruction runs backwards, so the harness goes first, then the server, and the folder last.
    TempDir dir;
    // Keeps requests to the local server away from a proxy that the environment of the test run
    // may name.
    ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
    UpdateServer server{dir.path()};
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> installed_bytes;  // the package file as the tool saw it
    int tool_status = 0;
    // Optional because it can be built only when the configuration is complete, and that needs the
    // port of the running server.
    std::optional<Harness> h;

    explicit UpdateRun(std::string_view os_release = "ID=astra\n", bool trust_server = true) {
        write_text(dir / "os-release", os_release);
        fs::create_directories(dir / "downloads");
        UpdateConfig config;
        config.service_base = server.base();
        // The server's certificate is self-signed, so it has to be named as the authority. Without
        // this line the client has no reason to accept the connection.
        if (trust_server) config.ca_file = server.cert();
        config.os_release = dir / "os-release";
        config.download_parent = dir / "downloads";
        // The callback holds `this` and reads tool_status when it is called, so a test may set the
        // status after construction.
        config.run_package_tool = [this](const std::vector<std::string>& argv) -> std::expected<int, std::string> {
            runs.push_back(argv);
            // The file is read during the call because the install removes the download folder
            // afterwards. The package path is the last argument of the command.
            installed_bytes.push_back(read_text(argv.back()));
            return tool_status;
        };
        h.emplace(std::vector<std::string>{"velkora"}, std::move(config));
    }

    // Serves `package` and a feed record that describes it (or `size`/`sha` when given).
    Json offer(const std::string& package, std::string version = "0.9.3") {
        server.package(package);
        Json record = Json::object();
        record["version"] = version;
        record["notes"] = "Исправления";
        record["pubDate"] = "2025-01-31T10:00:00Z";
        // The package lies on the same host and port as the feed; the check refuses a record that
        // points elsewhere.
        record["url"] = server.base() + "/packages/velkora.deb";
        record["sha256"] = sha256_hex(package);
        record["size"] = package.size();
        record["package"] = "velkora";
        server.feed(200, dump_json(record));
        return record;
    }
};

}  // namespace

TEST(LinuxUpdate, OtherSystemsAreOfferedNothingAndRefuseToInstall) {
    UpdateRun run("ID=debian\n");
    EXPECT_EQ(run.h->call("update_check_linux").value(), Json(nullptr));
    // The check ends before any request: a system that is not supported does not contact the
    // server.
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
    // The path carries the distribution, the architecture and the running version. The list holds
    // only this entry, so a check does not fetch the package.
    EXPECT_EQ(run.server.requests(), std::vector<std::string>{"/api/v1/updates/astra/x86_64/0.9.2"});

    // Three answers mean that there is no update: status 204, a JSON null, and a record whose
    // version 0.9.2 is the running one.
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
    auto check_with = [&](const Json& changed) {
        run.server.feed(200, dump_json(changed));
        return run.h->call("update_check_linux");
    };
    Json foreign = record;
    foreign["url"] = "https://mirror.example/velkora.deb";
    EXPECT_EQ(check_with(foreign).error(),
              "сервер обновлений предложил пакет с чужого адреса: https://mirror.example/velkora.deb");
    Json plain = record;
    // Dropping the five letters of "https" and putting "http" in front changes the scheme alone.
    // Host and port still match, yet the address counts as foreign.
    plain["url"] = "http" + record["url"].get<std::string>().substr(5);
    EXPECT_TRUE(check_with(plain).error().text().starts_with("сервер обновлений предложил пакет с чужого адреса"));
    Json unsized = record;
    unsized.erase("size");
    EXPECT_EQ(check_with(unsized).error(), "сервер обновлений не сообщил размер и контрольную сумму пакета");
    Json no_sum = record;
    no_sum["sha256"] = "abc";
    EXPECT_EQ(check_with(no_sum).error(), "сервер обновлений не сообщил размер и контрольную сумму пакета");
    // The version is a number where text is expected, so reading the record fails. Only the start
    // of the message is compared, as the rest depends on the detail that is appended.
    run.server.feed(200, "{\"version\": 1}");
    EXPECT_TRUE(run.h->call("update_check_linux").error().text().starts_with("ответ сервера обновлений не читается: "));
    run.server.feed(500, "");
    EXPECT_EQ(run.h->call("update_check_linux").error(), "сервер обновлений ответил кодом 500");
}

TEST(LinuxUpdate, AServerTheSystemDoesNotTrustIsNotAsked) {
    UpdateRun run("ID=astra\n", false);
    run.offer("package");
    const auto result = run.h->call("update_check_linux");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with("сервер обновлений недоступен: ")) << result.error();
    // The connection fails while the certificate is checked, before a request is sent, so the
    // handlers record nothing.
    EXPECT_TRUE(run.server.requests().empty());
}

TEST(LinuxUpdate, InstallDownloadsChecksAndRunsThePackageTool) {
    UpdateRun run;
    // 716800 bytes are enough for the download to report progress between its start and its end.
    const std::string package(700 * 1024, 'x');
    const Json record = run.offer(package);
    ASSERT_TRUE(run.h->call("update_check_linux"));
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).value(), Json(nullptr));

    ASSERT_EQ(run.runs.size(), 1u);
    const auto& argv = run.runs[0];
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.end() - 1),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"}));
    // The middle of the path differs from run to run, so only the fixed prefix and the file name
    // are compared.
    EXPECT_TRUE(argv[4].starts_with((run.dir / "downloads" / "velkora-update-").string()));
    EXPECT_TRUE(argv[4].ends_with("/velkora-update.deb"));
    EXPECT_EQ(run.installed_bytes[0], package);
    // The private download folder is gone afterwards.
    EXPECT_TRUE(fs::is_empty(run.dir / "downloads"));

    const auto events = run.h->shell.events();
    ASSERT_GE(events.size(), 3u);
    std::uint64_t last_done = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.name, "update-progress");
        EXPECT_EQ(e.payload["total"], package.size());
        // Progress may repeat a value but must not go back. With the checks after the loop it runs
        // from 0 to the full size.
        EXPECT_GE(e.payload["done"].get<std::uint64_t>(), last_done);
        last_done = e.payload["done"].get<std::uint64_t>();
    }
    EXPECT_EQ(events.front().payload["done"], 0);
    EXPECT_EQ(last_done, package.size());

    // The offer is used up by a successful install.
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
}

TEST(LinuxUpdate, InstallAcceptsOnlyTheRecordOfTheLastCheck) {
    UpdateRun run;
    Json record = run.offer("package");
    // Even the genuine record is refused as long as no check has returned it.
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
    ASSERT_TRUE(run.h->call("update_check_linux"));
    for (const char* key : {"url", "sha256", "version"}) {
        Json changed = record;
        // One field changes at a time, for example the version to "0.9.30", so each of the three
        // is shown to be compared on its own.
        changed[key] = record[key].get<std::string>() + "0";
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", changed}}).error(),
                  error_template(ErrorKind::UpdateRecordChanged))
            << key;
    }
    Json bigger = record;
    bigger["size"] = 10'000'000;
    EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", bigger}}).error(),
              error_template(ErrorKind::UpdateRecordChanged));
    // The refusals come before any download: the count would be higher if one of them had fetched
    // the package.
    EXPECT_EQ(run.server.requests().size(), 1u);  // only the check reached the server
    EXPECT_TRUE(run.runs.empty());
}

TEST(LinuxUpdate, ADamagedDownloadIsNotInstalled) {
    // The first text has the same 7 bytes in length as "package", so only the checksum can tell
    // them apart; the second is longer than the record says.
    for (std::string served : {std::string("packagf"), std::string("package and more")}) {
        UpdateRun run;
        const Json record = run.offer("package");
        ASSERT_TRUE(run.h->call("update_check_linux"));
        // The package is swapped after the check, so the accepted record still describes the old
        // bytes.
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
        std::string text;
    };
    // pkexec itself ends with 126 when the dialog is dismissed and with 127 when authorization is
    // not obtained. Other codes come from the tool it ran and are shown as a number.
    const Case cases[] = {
        {126, std::string(error_template(ErrorKind::UpdateAuthDismissed))},
        {127, std::string(error_template(ErrorKind::UpdateNotAuthorized))},
        {100, "Пакет не установлен: apt-get завершился с кодом 100"},
    };
    for (const Case& c : cases) {
        UpdateRun run;
        const Json record = run.offer("package");
        ASSERT_TRUE(run.h->call("update_check_linux"));
        run.tool_status = c.status;
        EXPECT_EQ(run.h->call("update_install_linux", Json{{"info", record}}).error(), c.text);
    }
}

TEST(LinuxUpdate, RedOsInstallsWithDnf) {
    EXPECT_EQ(install_command(Distribution::RedOs, "/tmp/u/velkora-update.rpm"),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/dnf", "install", "-y",
                                        "/tmp/u/velkora-update.rpm"}));
}
