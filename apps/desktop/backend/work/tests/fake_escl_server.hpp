#pragma once
// A scripted eSCL scanner on a loopback port (cpp-httplib), for the scanning tests and
// benchmarks: capabilities, status, the job request, and the answers of NextDocument one by one
// (status, body, a stall, a connection cut in the middle of a body). Every request is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkora::test_support {

struct FakePage {
    int status = 200;
    std::string body;
    bool stall = false;  // no answer until the server stops
    bool cut = false;    // half of the body, then the connection closes
};

struct FakeScanner {
    std::string capabilities;  // the body of ScannerCapabilities
    int capabilities_status = 200;
    std::string status;  // the body of ScannerStatus
    int job_status = 201;
    std::optional<std::string> location = std::string("/eSCL/ScanJobs/1");
    std::vector<FakePage> pages;  // NextDocument answers in order; 404 after the last
    bool pages_per_job = false;   // every job request starts the answers again (benchmarks)
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string content_type;
};

class FakeEsclServer {
public:
    // Listens on `host`, on `port` or any free one.
    explicit FakeEsclServer(FakeScanner scanner, std::string host = "127.0.0.1", int port = 0);
    ~FakeEsclServer();
    FakeEsclServer(const FakeEsclServer&) = delete;
    FakeEsclServer& operator=(const FakeEsclServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/eSCL".
    std::string base() const;
    std::vector<SeenRequest> requests() const;
    // The requests of a method whose path ends with `suffix`.
    std::size_t count(const std::string& method, const std::string& suffix) const;
    // Waits until such a request has come; false after `timeout`.
    bool wait_for(const std::string& method, const std::string& suffix, std::chrono::milliseconds timeout) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string host_;
    int port_ = 0;
    std::thread thread_;
};

// A capabilities document with a platen and a one-sided feeder (RGB24, Grayscale8; 150, 300,
// 600 dpi; JPEG; the platen 2550 × 4200, wider and longer than A4), the given make and model and
// UUID.
std::string fake_capabilities(const std::string& make_and_model = "Fake Scanner 3000",
                              const std::string& uuid = "4509A320-00A0-008F-00B6-002507510EEE",
                              const std::string& formats = "image/jpeg");

// A scanner that answers those capabilities and a loaded feeder, and then `pages`.
FakeScanner fake_scanner(std::vector<FakePage> pages = {}, const std::string& make_and_model = "Fake Scanner 3000");

// A status document with the feeder in `adf_state` (ScannerAdfLoaded, ScannerAdfEmpty, …).
std::string fake_status(const std::string& adf_state = "ScannerAdfLoaded");

// An A4 page at 300 dpi (2480 × 3508, grey, a few dark bars) as a baseline JPEG whose JFIF
// header records no resolution; without_jfif drops the header.
std::string a4_page_jpeg(bool without_jfif = false);

}  // namespace velkora::test_support
