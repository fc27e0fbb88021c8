// The eSCL scan job over HTTP: feeder state, job request, the page loop, closing the job.

#include "velkora-work/scanning/escl_job.hpp"

#include <condition_variable>
#include <mutex>

#include "velkora-work/scanning/http_client.hpp"

#include "scanning/escl_xml.hpp"

namespace velkora::scanning {
namespace {

// How many first bytes of a page are held back: the JFIF header lies in the first 64, and its
// densities 12 bytes after its start.
constexpr std::size_t kPageHead = 80;
// The bound of the closing DELETE of a job that was stopped.
constexpr std::chrono::milliseconds kStoppedDeleteTimeout{1000};

// Sleeps for `time` or until a stop; false when the stop came.
bool pause_for(std::chrono::milliseconds time, const std::stop_token& stop) {
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    return !woken.wait_for(guard, stop, time, [] { return false; }) && !stop.stop_requested();
}

// One NextDocument answer of status 200 on its way into a page file: the first bytes are held
// until the extension is known and a JPEG's density is set.
class PageSink {
public:
    PageSink(std::filesystem::path folder, std::uint32_t dpi) : folder_(std::move(folder)), dpi_(dpi) {}

    BodySink body() {
        return [this](long status, std::string_view piece) -> std::optional<std::string> {
            if (status != 200) return std::nullopt;
            if (auto failed = take(piece)) {
                failure_ = std::move(*failed);
                return failure_->text();
            }
            return std::nullopt;
        };
    }
    // The error behind a refused piece.
    const std::optional<AppError>& failure() const { return failure_; }

    // The whole page placed under its name.
    std::expected<std::filesystem::path, AppError> finish() {
        if (auto failed = open()) return std::unexpected<AppError>(std::move(*failed));
        if (!head_done_)
            if (auto failed = flush_head()) return std::unexpected<AppError>(std::move(*failed));
        return file_->finish(extension_);
    }

private:
    std::optional<AppError> take(std::string_view piece) {
        received_ += piece.size();
        if (received_ > kPageLimit) return AppError::of(ErrorKind::ScannerReply, body_too_long_text(kPageLimit));
        if (auto failed = open()) return failed;
        if (!head_done_) {
            const std::size_t wanted = std::min(piece.size(), kPageHead - head_.size());
            head_.append(piece.substr(0, wanted));
            piece.remove_prefix(wanted);
            if (head_.size() < kPageHead) return std::nullopt;
            if (auto failed = flush_head()) return failed;
        }
        if (auto written = file_->write(piece); !written) return std::move(written.error());
        return std::nullopt;
    }

    std::optional<AppError> open() {
        if (file_) return std::nullopt;
        auto file = PageFile::open(folder_);
        if (!file) return std::move(file.error());
        file_.emplace(std::move(*file));
        return std::nullopt;
    }

    std::optional<AppError> flush_head() {
        head_done_ = true;
        extension_ = std::string(page_extension(head_));
        if (extension_ == "jpg") set_jpeg_density(head_, dpi_);
        if (auto written = file_->write(head_); !written) return std::move(written.error());
        return std::nullopt;
    }

    std::filesystem::path folder_;
    std::uint32_t dpi_;
    std::optional<PageFile> file_;
    std::string head_;
    bool head_done_ = false;
    std::string extension_ = "png";
    std::uint64_t received_ = 0;
    std::optional<AppError> failure_;
};

// The feeder's state, when the scanner tells it: FeederEmpty or FeederJam, else nothing.
std::optional<AppError> feeder_problem(const std::string& base, const std::stop_token& stop,
                                       const ScanTimeouts& timeouts) {
    auto answer = http_get_text(base + "/ScannerStatus", timeouts.request, kStatusLimit, stop);
    if (!answer) return std::nullopt;
    pugi::xml_document document;
    if (load_xml(document, answer->body)) return std::nullopt;
    const pugi::xml_node state = first_element(document.document_element(), "AdfState");
    if (!state || !state.first_child() || state.first_child().type() != pugi::node_pcdata) return std::nullopt;
    const std::string_view text = state.first_child().value();
    if (text.find("Empty") != std::string_view::npos) return AppError::of(ErrorKind::FeederEmpty);
    if (text.find("Jam") != std::string_view::npos) return AppError::of(ErrorKind::FeederJam);
    return std::nullopt;
}

// Posts the job; the job's address.
std::expected<std::string, AppError> post_job(const std::string& base, std::string document,
                                              const std::stop_token& stop, const ScanTimeouts& timeouts) {
    HttpRequest request{HttpMethod::Post, base + "/ScanJobs", std::move(document), "text/xml", timeouts.request};
    auto answer = http_exchange(request, nullptr, stop);
    if (!answer) {
        if (answer.error().failure == HttpFailure::Stopped)
            return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
        return std::unexpected<AppError>(
            AppError::of(ErrorKind::JobNotAccepted, answer.error().text).with_log_detail(answer.error().detail));
    }
    if (answer->status == 409 || answer->status == 503)
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScannerBusy));
    if (answer->status != 201) return std::unexpected<AppError>(AppError::of(ErrorKind::JobRefused, answer->status));
    const auto address = answer->location ? job_address(base, *answer->location) : std::nullopt;
    if (!address) return std::unexpected<AppError>(AppError::of(ErrorKind::NoJobAddress));
    return *address;
}

// Best effort: the outcome is not looked at.
void delete_job(const std::string& job, const std::stop_token& stop, const ScanTimeouts& timeouts) {
    const bool stopped = stop.stop_requested();
    HttpRequest request{HttpMethod::Delete, job, {}, {}, stopped ? kStoppedDeleteTimeout : timeouts.request};
    (void)http_exchange(request, nullptr, stopped ? std::stop_token() : stop);
}

struct PageLoop {
    ScanOutput& output;
    const std::string& job;
    const ScanParams& params;
    InputSource source;
    const std::stop_token& stop;
    const ScanTimeouts& timeouts;

    // Fetches pages until the scanner has no more (404 or 410); the platen gives one. A feeder
    // that breaks off after some sheets keeps them and fails with why it broke off.
    std::expected<void, AppError> run() {
        int waits = 0;
        std::size_t saved = 0;
        while (saved < kMaxPagesPerCall) {
            PageSink sink(output.folder(), params.resolution);
            auto answer = http_exchange(HttpRequest{HttpMethod::Get, job + "/NextDocument", {}, {}, timeouts.page},
                                        sink.body(), stop);
            if (!answer) {
                if (answer.error().failure == HttpFailure::Stopped)
                    return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
                if (sink.failure()) return std::unexpected<AppError>(*sink.failure());
                return std::unexpected<AppError>(AppError::of(ErrorKind::PageNotReceived, answer.error().text));
            }
            const long status = answer->status;
            if (status == 200) {
                auto page = sink.finish();
                if (!page) return std::unexpected<AppError>(std::move(page.error()));
                output.add(std::move(*page));
                ++saved;
                waits = 0;
                if (source == InputSource::Platen) return {};
                continue;
            }
            if (status == 503 && waits < kMaxBusyWaits) {
                if (!pause_for(timeouts.busy_wait, stop))
                    return std::unexpected<AppError>(AppError::of(ErrorKind::Cancelled));
                ++waits;
                continue;
            }
            if (status == 404 || status == 410) return {};
            return std::unexpected<AppError>(
                AppError::of(saved > 0 ? ErrorKind::NextPageStatus : ErrorKind::PageStatus, status));
        }
        return {};
    }
};

}  // namespace

std::expected<void, AppError> run_escl_job(ScanOutput& output, const std::string& base, const ScanParams& params,
                                           std::stop_token stop, const ScanTimeouts& timeouts) {
    auto caps = fetch_scanner_capabilities(base, "", stop);
    if (!caps) return std::unexpected<AppError>(std::move(caps.error()));
    const InputSource kind = source_kind(params.source);
    const auto input = std::find_if(caps->inputs.begin(), caps->inputs.end(),
                                    [kind](const InputCaps& candidate) { return candidate.source == kind; });
    if (input == caps->inputs.end()) return std::unexpected<AppError>(AppError::of(ErrorKind::ScanSourceMissing));
    if (kind != InputSource::Platen)
        if (auto problem = feeder_problem(caps->base, stop, timeouts))
            return std::unexpected<AppError>(std::move(*problem));
    auto job = post_job(caps->base, scan_settings_document(*input, params), stop, timeouts);
    if (!job) return std::unexpected<AppError>(std::move(job.error()));

    auto fetched = PageLoop{output, *job, params, kind, stop, timeouts}.run();
    // A platen job is closed after its page; a job that failed after it was accepted, too.
    if (!fetched || kind == InputSource::Platen) delete_job(*job, stop, timeouts);
    if (!fetched) return fetched;
    if (output.pages().empty()) return std::unexpected<AppError>(AppError::of(ErrorKind::NoScannedPages));
    return {};
}

}  // namespace velkora::scanning
