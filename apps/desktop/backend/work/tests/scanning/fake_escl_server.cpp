/*
 * Plays an eSCL scanner over HTTP on a background thread: a test hands in the answers, scans
 * against base() and then looks at the recorded requests. Each handler records its request before
 * it answers, and each NextDocument request takes the next entry of the page list. Handlers and
 * test share the log, the page index and the stop flag under one mutex, with one condition
 * variable for both new requests and stopping. The constructor returns once the server runs, and
 * the destructor frees stalled pages before it stops the server. The functions at the end build
 * the documents and the JPEG page for the script.
 */
#include "fake_escl_server.hpp"

#include <stdexcept>

#include <httplib.h>

#include "velkora-image/codecs.hpp"

namespace velkora::test_support {

// The handlers run on the server's threads and hold a reference to this object, so it must outlive
// them. lock guards seen, next_page and stopping; scanner is filled before the thread starts and
// only read afterwards.
struct FakeEsclServer::Impl {
    httplib::Server server;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    FakeScanner scanner;
    std::size_t next_page = 0;
    bool stopping = false;
    std::vector<SeenRequest> seen;

    // The notification lets wait_for look at the log again. It also wakes stalled pages, which go
    // back to sleep because their condition is stopping.
    void record(const httplib::Request& request) {
        std::lock_guard guard(lock);
        seen.push_back({request.method, request.path, request.body, request.get_header_value("Content-Type")});
        changed.notify_all();
    }

    // Answers one NextDocument request from the script. Once the script is used up the answer is
    // 404, which tells a feeder job that there are no more sheets.
    void page(httplib::Response& response) {
        std::unique_lock guard(lock);
        if (next_page >= scanner.pages.size()) {
            response.status = 404;
            return;
        }
        // The entry is taken and the index moved on under the lock, so two requests cannot get the
        // same page. The copy is what is used after the lock is released.
        const FakePage page = scanner.pages[next_page++];
        if (page.stall) {
            // Waiting releases the lock, so other requests can still be recorded meanwhile. If
            // stopping is already set, the wait returns at once.
            changed.wait(guard, [this] { return stopping; });
            response.status = 503;
            return;
        }
        guard.unlock();
        response.status = page.status;
        if (page.status != 200) return;
        if (!page.cut) {
            response.set_content(page.body, "image/jpeg");
            return;
        }
        // httplib calls the content provider after this handler has returned, so the body is kept
        // alive by the shared pointer that the lambda holds.
        auto body = std::make_shared<std::string>(page.body);
        // The full length is announced, but the first call writes half of it and the next one, at
        // an offset above 0, returns false, which makes httplib drop the connection. For a body of
        // 1000 bytes the client is promised 1000 and gets 500.
        response.set_content_provider(body->size(), "image/jpeg",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset > 0) return false;
                                          sink.write(body->data(), body->size() / 2);
                                          return true;
                                      });
    }
};

FakeEsclServer::FakeEsclServer(FakeScanner scanner, std::string host, int port)
    : impl_(std::make_unique<Impl>()), host_(std::move(host)) {
    impl_->scanner = std::move(scanner);
    Impl& impl = *impl_;
    impl.server.Get("/eSCL/ScannerCapabilities", [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.record(request);
        response.status = impl.scanner.capabilities_status;
        response.set_content(impl.scanner.capabilities, "text/xml");
    });
    impl.server.Get("/eSCL/ScannerStatus", [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.record(request);
        response.set_content(impl.scanner.status, "text/xml");
    });
    impl.server.Post("/eSCL/ScanJobs", [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.record(request);
        // With pages_per_job each new job starts the script again. Without it the index runs on,
        // so a second job continues where the first one stopped.
        if (impl.scanner.pages_per_job) {
            std::lock_guard guard(impl.lock);
            impl.next_page = 0;
        }
        response.status = impl.scanner.job_status;
        if (impl.scanner.location) response.set_header("Location", *impl.scanner.location);
    });
    // Any job id is accepted, and the pages come from the one script whichever job asks.
    impl.server.Get(R"(/eSCL/ScanJobs/([^/]+)/NextDocument)",
                    [&impl](const httplib::Request& request, httplib::Response& response) {
                        impl.record(request);
                        impl.page(response);
                    });
    // Deleting is only recorded; it neither moves the page index nor ends a stalled page.
    impl.server.Delete(R"(/eSCL/ScanJobs/([^/]+))",
                       [&impl](const httplib::Request& request, httplib::Response& response) {
                           impl.record(request);
                           response.status = 200;
                       });
    // Port 0 takes any free port. A fixed port that cannot be bound becomes -1, so the check below
    // covers both ways.
    port_ = port == 0 ? impl.server.bind_to_any_port(host_) : (impl.server.bind_to_port(host_, port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("the fake scanner found no port on " + host_);
    // The port is bound before the thread starts, so port_ is final by then. The loop after it
    // waits until the server runs, so a test can send its first request right after construction.
    thread_ = std::thread([&impl] { impl.server.listen_after_bind(); });
    while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: a handler stuck in a stalled page would keep the server from finishing, and
// join() would hang. So stopping is set and announced first, then the server is stopped and its
// thread joined, all while impl_ still exists.
FakeEsclServer::~FakeEsclServer() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->stopping = true;
        impl_->changed.notify_all();
    }
    impl_->server.stop();
    thread_.join();
}

// The address is the loopback one, whatever host the server was bound to.
std::string FakeEsclServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/eSCL"; }

// Returns a copy made under the lock, so the caller can walk through it while further requests
// arrive.
std::vector<SeenRequest> FakeEsclServer::requests() const {
    std::lock_guard guard(impl_->lock);
    return impl_->seen;
}

// Paths are compared by their end: "/NextDocument" fits every job, while "/eSCL/ScanJobs/1" does
// not fit the page requests below that job.
std::size_t FakeEsclServer::count(const std::string& method, const std::string& suffix) const {
    std::size_t n = 0;
    for (const SeenRequest& request : requests())
        if (request.method == method && request.path.ends_with(suffix)) ++n;
    return n;
}

// The log is searched before any waiting, so a request that came in earlier counts too. The result
// is false if the time runs out first.
bool FakeEsclServer::wait_for(const std::string& method, const std::string& suffix,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock guard(impl_->lock);
    return impl_->changed.wait_for(guard, timeout, [&] {
        for (const SeenRequest& request : impl_->seen)
            if (request.method == method && request.path.ends_with(suffix)) return true;
        return false;
    });
}

namespace {

std::string input_caps(const std::string& element, std::uint32_t max_width, std::uint32_t max_height,
                       const std::string& formats) {
    std::string format_elements;
    // Splits the list at the commas. In "image/jpeg,application/pdf" the comma is at 10, so the
    // second pass starts at 11, finds no further comma and ends the loop. Each format is written
    // in both element forms.
    for (std::size_t start = 0; start <= formats.size();) {
        const std::size_t comma = formats.find(',', start);
        const std::string format = formats.substr(start,
                                                  comma == std::string::npos ? std::string::npos : comma - start);
        format_elements += "<pwg:DocumentFormat>" + format + "</pwg:DocumentFormat><scan:DocumentFormatExt>" + format +
                           "</scan:DocumentFormatExt>";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string resolutions;
    for (const char* dpi : {"150", "300", "600"})
        resolutions += std::string("<scan:DiscreteResolution><scan:XResolution>") + dpi +
                       "</scan:XResolution><scan:YResolution>" + dpi + "</scan:YResolution></scan:DiscreteResolution>";
    return "<scan:" + element + "><scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>" + std::to_string(max_width) +
           "</scan:MaxWidth><scan:MinHeight>16</scan:MinHeight><scan:MaxHeight>" + std::to_string(max_height) +
           "</scan:MaxHeight><scan:MaxScanRegions>1</scan:MaxScanRegions><scan:SettingProfiles><scan:SettingProfile>"
           "<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode></"
           "scan:ColorModes>"
           "<scan:DocumentFormats>" +
           format_elements + "</scan:DocumentFormats><scan:SupportedResolutions><scan:DiscreteResolutions>" +
           resolutions +
           "</scan:DiscreteResolutions></scan:SupportedResolutions></scan:SettingProfile></scan:SettingProfiles>"
           "<scan:SupportedIntents><scan:Intent>Document</scan:Intent></scan:SupportedIntents></scan:" +
           element + ">";
}

}  // namespace

// The platen is larger than A4 (2550 × 4200), so a test can tell an A4 region from the largest
// possible one; the feeder is exactly A4, and there is no duplex input. The arguments go into the
// XML unescaped and must not contain markup characters.
std::string fake_capabilities(const std::string& make_and_model, const std::string& uuid, const std::string& formats) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
<pwg:Version>2.63</pwg:Version>
<pwg:MakeAndModel>)" +
           make_and_model + R"(</pwg:MakeAndModel>
<pwg:SerialNumber>FAKE0001</pwg:SerialNumber>
<scan:UUID>)" +
           uuid + R"(</scan:UUID>
<scan:Platen>)" +
           input_caps("PlatenInputCaps", 2550, 4200, formats) + R"(</scan:Platen>
<scan:Adf>)" +
           input_caps("AdfSimplexInputCaps", 2480, 3508, formats) + R"(<scan:FeederCapacity>50</scan:FeederCapacity>
<scan:AdfOptions><scan:AdfOption>DetectPaperLoaded</scan:AdfOption></scan:AdfOptions></scan:Adf>
</scan:ScannerCapabilities>)";
}

// Only the feeder's state varies; the scanner itself reports Idle even when the feeder is empty or
// jammed.
std::string fake_status(const std::string& adf_state) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerStatus xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
<pwg:Version>2.63</pwg:Version><pwg:State>Idle</pwg:State><scan:AdfState>)" +
           adf_state + R"(</scan:AdfState>
</scan:ScannerStatus>)";
}

// The answers to the job request and the other settings keep the defaults of FakeScanner; a test
// changes them on the returned value before it starts a server.
FakeScanner fake_scanner(std::vector<FakePage> pages, const std::string& make_and_model) {
    FakeScanner scanner;
    scanner.capabilities = fake_capabilities(make_and_model);
    scanner.status = fake_status();
    scanner.pages = std::move(pages);
    return scanner;
}

std::string a4_page_jpeg(bool without_jfif) {
    image::Picture page{2480, 3508, image::PictureLayout::Grey,
                        std::vector<std::uint8_t>(std::size_t{2480} * 3508, 245)};
    // Draws dark bars 40 rows high, one every 120 rows, like lines of text on light paper. The
    // last begins at 3180 and ends before row 3220, well inside the 3508 rows.
    for (std::uint32_t y = 300; y < 3200; y += 120)
        for (std::uint32_t x = 250; x < 2230; ++x)
            for (std::uint32_t row = y; row < y + 40; ++row) page.samples[std::size_t{row} * 2480 + x] = 30;
    std::string jpeg = image::encode_jpeg(page, 80).value();
    // A JPEG begins with FF D8, and E0 at index 3 means that the next segment is the JFIF header.
    // Its length in bytes 4 and 5, high byte first, counts itself but not the two marker bytes,
    // hence 2 + length: a length of 16 removes 18 bytes, and the next segment then follows FF D8
    // directly.
    if (without_jfif && jpeg.size() > 6 && static_cast<unsigned char>(jpeg[3]) == 0xE0) {
        const std::size_t length = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
        jpeg.erase(2, 2 + length);
    }
    return jpeg;
}

}  // namespace velkora::test_support
