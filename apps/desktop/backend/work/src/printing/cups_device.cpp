// A print queue of the system: Create-Job when the document starts, then one PDF document
// streamed to the print server as cairo writes it, finished when the document ends or the job
// cancelled when it is dropped.

#include "velkora-work/printing/cups_device.hpp"

#include <optional>

#include <fmt/format.h>

#include "velkora-dynlib/cups.hpp"

#include "printing/cairo_pdf_pages.hpp"

namespace velkora {
namespace {

// A connection to the print server whose every wait gives up after the time-out.
struct Connection {
    const dynlib::CupsLibrary& cups;
    http_t* http = nullptr;

    // A failed connection leaves `http` null, and the users of this type check for that.
    Connection(const dynlib::CupsLibrary& library, std::chrono::milliseconds timeout) : cups(library) {
        int cancel = 0;
        http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                 static_cast<int>(timeout.count()), &cancel);
        if (http != nullptr) {
            // CUPS takes this time in seconds, so 1500 ms becomes 1.5. The callback's 0 tells it
            // to give up when the time runs out, where 1 would keep it waiting.
            cups.httpSetTimeout(
                http, static_cast<double>(timeout.count()) / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void close() {
        if (http != nullptr) cups.httpClose(http);
        // Clearing the pointer makes a second close, such as the destructor's, do nothing.
        http = nullptr;
    }
};

// Owns the option list that CUPS allocates and frees it on leaving the scope. `cupsAddOption`
// replaces an option of the same name, so a later pair wins over an earlier one.
struct CupsOptions {
    const dynlib::CupsLibrary& cups;
    int count = 0;
    cups_option_t* list = nullptr;

    CupsOptions(const dynlib::CupsLibrary& library, const JobOptions& options) : cups(library) {
        for (const auto& [name, value] : options) count = cups.cupsAddOption(name.c_str(), value.c_str(), count, &list);
    }
    ~CupsOptions() { cups.cupsFreeOptions(count, list); }
    CupsOptions(const CupsOptions&) = delete;
    CupsOptions& operator=(const CupsOptions&) = delete;
};

// The successful status codes are the lowest ones, ending with "conflicting", where the job was
// accepted although some attributes clashed.
bool ipp_ok(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

// One device prints one document at a time: `start_doc` opens the job, the draw methods add
// sheets, and `end_doc` or `abort_doc` closes it. Drawing and ending use `pages_` without a check,
// so they need a successful `start_doc` before them. After a failed step the document is already
// dropped and a new `start_doc` is needed.
class CupsDevice final : public PrintDevice {
public:
    CupsDevice(std::string printer, JobOptions options, const PrintSheet& sheet, std::chrono::milliseconds timeout)
        : printer_(std::move(printer)), options_(std::move(options)), sheet_(sheet), timeout_(timeout) {}

    ~CupsDevice() override { abort_doc(); }

    DeviceCaps caps() const override { return sheet_caps(sheet_); }

    std::expected<void, AppError> start_doc(const std::string& name) override {
        // A document still open from an earlier start is cancelled first, so its job and
        // connection aren't left behind.
        abort_doc();
        const auto& cups = dynlib::cups_library();
        if (!cups) return std::unexpected(AppError::of(ErrorKind::PrintAborted, dynlib::describe(cups.error())));
        const auto& cairo = dynlib::cairo_library();
        if (!cairo) return std::unexpected(AppError::of(ErrorKind::PrintAborted, dynlib::describe(cairo.error())));
        cups_ = &*cups;
        if (!create_job(name)) {
            // `create_job` can fail halfway, even after the server has made the job. `abort_doc`
            // frees what was obtained and cancels the job if it has a number.
            abort_doc();
            return std::unexpected(AppError::of(ErrorKind::PrinterRefusedJob));
        }
        // The pages come after `create_job`, because whatever cairo writes goes straight into the
        // document request opened there.
        pages_.emplace(*cairo, sheet_, name, [this](std::string_view bytes) { return send(bytes); });
        if (!pages_->status()) {
            abort_doc();
            return std::unexpected(AppError::of(ErrorKind::PrinterRefusedJob));
        }
        return {};
    }

    std::expected<void, AppError> draw_page(const image::PictureView& picture, PixelRect rect) override {
        if (auto added = pages_->add_page(picture, rect, caps()); !added)
            return aborted(pages_->text_of(added.error()));
        return {};
    }

    std::expected<void, AppError> draw_filled_page(std::uint32_t width, std::uint32_t height, PixelRect rect,
                                                   const PictureFill& fill) override {
        return printing::draw_filled_page_on(*pages_, width, height, rect, caps(), fill,
                                             [this](const char* text) { return aborted(text); });
    }

    std::expected<void, AppError> end_doc() override {
        // Finishing the PDF sends its last bytes and so must come before the request is closed. A
        // failure up to here still finds `job_` set, and `aborted` cancels the job.
        if (auto finished = pages_->finish(); !finished) return aborted(pages_->text_of(finished.error()));
        pages_.reset();
        if (!ipp_ok(cups_->cupsFinishDestDocument(connection_->http, dest_, info_)))
            return aborted(cups_->cupsLastErrorString());
        // Cleared because the job now belongs to the queue: the destructor calls `abort_doc`,
        // which would otherwise cancel the finished job.
        job_ = 0;
        release();
        return {};
    }

    // Can be called in any state, also twice or before a start: the cancel needs a job number, and
    // `release` skips what is null. The pages go first, while the connection that `send` uses
    // still exists.
    void abort_doc() override {
        pages_.reset();
        if (job_ != 0 && dest_ != nullptr) {
            // The document's request is left unfinished on its connection; the cancel goes on a
            // connection of its own.
            connection_.reset();
            Connection cancelling(*cups_, timeout_);
            if (cancelling.http != nullptr) cups_->cupsCancelDestJob(cancelling.http, dest_, job_);
        }
        job_ = 0;
        release();
    }

private:
    // Each step stores its result in a member at once, so after a false return `abort_doc` can
    // release whatever was reached.
    bool create_job(const std::string& name) {
        connection_.emplace(*cups_, timeout_);
        http_t* http = connection_->http;
        if (http == nullptr) return false;
        dest_ = cups_->cupsGetNamedDest(http, printer_.c_str(), nullptr);
        if (dest_ == nullptr) return false;
        info_ = cups_->cupsCopyDestInfo(http, dest_);
        if (info_ == nullptr) return false;
        const CupsOptions options(*cups_, options_);
        const char* title = name.empty() ? nullptr : name.c_str();
        // A status of success with job number 0 counts as a failure too, since 0 stands for "no
        // job" throughout this class.
        if (!ipp_ok(cups_->cupsCreateDestJob(http, dest_, info_, &job_, title, options.count, options.list)) ||
            job_ == 0) {
            job_ = 0;
            return false;
        }
        // "Continue" means that the server is ready for the document's bytes. The final 1 marks
        // this as the job's last document.
        return cups_->cupsStartDestDocument(http, dest_, info_, job_, title, CUPS_FORMAT_PDF, 0, nullptr, 1) ==
               HTTP_STATUS_CONTINUE;
    }

    bool send(std::string_view bytes) {
        if (cups_->cupsWriteRequestData(connection_->http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE)
            return true;
        // The text is saved at once: cairo reports a mere write error later, and further CUPS
        // calls can replace the last error.
        server_error_ = cups_->cupsLastErrorString();
        return false;
    }

    // The document dropped after a failure: the server's text when a write to it failed.
    std::unexpected<AppError> aborted(const std::string& cause) {
        // Copied before `abort_doc`, which clears `server_error_` through `release`.
        const std::string text = server_error_.empty() ? cause : server_error_;
        abort_doc();
        return std::unexpected(AppError::of(ErrorKind::PrintAborted, text));
    }

    // Frees what belongs to one document, while the printer, options and sheet stay for the next
    // `start_doc`. `cups_` is used only when a pointer is set, which can't happen before it has
    // been assigned.
    void release() {
        connection_.reset();
        if (info_ != nullptr) cups_->cupsFreeDestInfo(info_);
        if (dest_ != nullptr) cups_->cupsFreeDests(1, dest_);
        info_ = nullptr;
        dest_ = nullptr;
        server_error_.clear();
    }

    std::string printer_;
    JobOptions options_;
    PrintSheet sheet_;
    std::chrono::milliseconds timeout_;
    const dynlib::CupsLibrary* cups_ = nullptr;  // set by start_doc once libcups is loaded
    std::optional<Connection> connection_;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
    int job_ = 0;
    std::optional<printing::CairoPdfPages> pages_;
    std::string server_error_;
};

}  // namespace

// Choices left at their plain values add no option, which leaves them to the queue. Two uncollated
// copies give copies=2 and collate=false; a single copy gives neither, whatever `collate` says.
JobOptions job_options(const PrintChoice& choice) {
    JobOptions options;
    if (choice.copies > 1) {
        options.emplace_back("copies", fmt::format("{}", choice.copies));
        options.emplace_back("collate", choice.collate ? "true" : "false");
    }
    if (!choice.sides.empty()) options.emplace_back("sides", choice.sides);
    if (!choice.media.empty()) options.emplace_back("media", choice.media);
    if (choice.page_set != PageSet::All) {
        options.emplace_back("page-set", choice.page_set == PageSet::Odd ? "odd" : "even");
    }
    if (choice.reverse) options.emplace_back("outputorder", "reverse");
    // The printer's own options come last, so one that repeats a name, such as "sides", replaces
    // the value set above when CupsOptions builds the list.
    options.insert(options.end(), choice.printer_options.begin(), choice.printer_options.end());
    return options;
}

std::unique_ptr<PrintDevice> make_cups_device(std::string printer, JobOptions options, const PrintSheet& sheet,
                                              std::chrono::milliseconds timeout) {
    return std::make_unique<CupsDevice>(std::move(printer), std::move(options), sheet, timeout);
}

}  // namespace velkora
