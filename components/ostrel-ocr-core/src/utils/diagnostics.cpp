/*
 * Passes diagnostic messages to one process-wide sink guarded by a mutex. A capture object
 * installs itself as that sink, collects events and puts the former sink back when destroyed, so
 * nested captures must end in reverse order of creation.
 */
#include "ostrel-ocr-core/utils/diagnostics.hpp"

#include <atomic>

namespace ostrel::ocr {
namespace {

std::mutex sink_mutex;
DiagnosticSink installed_sink;
// Lets emission skip the lock while nothing is installed, which is the program's case.
std::atomic<bool> sink_present{false};

}  // namespace

DiagnosticSink set_diagnostic_sink(DiagnosticSink sink) {
    std::lock_guard lock(sink_mutex);
    DiagnosticSink previous = std::move(installed_sink);
    installed_sink = std::move(sink);
    sink_present.store(static_cast<bool>(installed_sink), std::memory_order_release);
    return previous;
}

void emit_diagnostic(DiagnosticLevel level, std::string_view text) {
    if (!sink_present.load(std::memory_order_acquire)) return;
    std::lock_guard lock(sink_mutex);
    // Tested again because the sink may have been removed between the flag check and the lock. It
    // runs with the mutex held, so it must not emit or install a sink itself.
    if (installed_sink) installed_sink(level, text);
}

DiagnosticCapture::DiagnosticCapture() {
    previous_ = set_diagnostic_sink([this](DiagnosticLevel level, std::string_view text) {
        std::lock_guard lock(mutex_);
        events_.push_back({level, std::string(text)});
    });
}

DiagnosticCapture::~DiagnosticCapture() { set_diagnostic_sink(std::move(previous_)); }

std::vector<DiagnosticEvent> DiagnosticCapture::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace ostrel::ocr
