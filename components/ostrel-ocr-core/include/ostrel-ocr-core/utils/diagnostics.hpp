#pragma once
// The diagnostic events of the component: a fixed text at a level, handed to the one installed
// receiver. Nothing is installed by default, and no behaviour depends on the events.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::ocr {

enum class DiagnosticLevel { Debug, Info, Warn, Error };

using DiagnosticSink = std::function<void(DiagnosticLevel, std::string_view)>;

// Installs `sink` as the receiver (an empty one removes it) and answers the previous one.
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);

void emit_diagnostic(DiagnosticLevel level, std::string_view text);

struct DiagnosticEvent {
    DiagnosticLevel level;
    std::string text;
};

// Collects the events emitted while it lives (for tests); the previous receiver comes back after.
class DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    std::vector<DiagnosticEvent> events() const;

private:
    mutable std::mutex mutex_;
    std::vector<DiagnosticEvent> events_;
    DiagnosticSink previous_;
};

}  // namespace ostrel::ocr
