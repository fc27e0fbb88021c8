#pragma once
// AppError: the one error value of the back end, a kind and its Russian text, from the command
// bodies to the wire. Every kind's text comes from one table (error_template); a command answers
// the text unchanged, so "PASSWORD_REQUIRED" and "WRONG_PASSWORD" leave exactly as they stand.
// Callers branch on kind(), never on the text.
//
// The errors of the components keep their own tables; component_errors.hpp maps each one to a
// value here. A text made elsewhere converts implicitly (kind Text), so a body that still
// answers a plain text keeps working while it moves to the kinds.

#include <fmt/format.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace velkora {

enum class ErrorKind : std::uint8_t {
    // The command layer.
    CommandFailed,        // command name: a body that threw
    NotYetSupported,      // command name
    InvalidArguments,     // key, command name, reason
    StateNotManaged,      // command name
    CommandNotFound,      // command name
    // Documents and tabs.
    PasswordRequired,
    WrongPassword,
    NoDocument,
    NoSuchTab,
    DocumentClosed,
    NoSuchPage,           // page number from 1
    NoPages,              // file name
    FileNotFound,         // path
    FileUnreadable,       // cause
    CannotOpen,           // file name, cause
    CannotWrite,          // file name, cause
    NotSavedAsPdf,
    EmptyPassword,
    AppNotReady,
    FontSetNotLoaded,
    // Comparison.
    NoSuchComparison,
    SameSource,
    Cancelled,
    SideDocumentClosed,
    RecognitionTimeout,
    SideWithoutDocument,
    CompareInternal,
    CompareNotReady,
    TextNotExtracted,
    PdfReportNeedsFonts,
    ReportFormatUnsupported,  // format
    ScanNeedsRecognition,     // reason
    SourceFormatUnsupported,  // extension
    // Enhancement of scans.
    NoWholePageScans,
    EnhancementRunning,
    // Shell commands.
    NotSelftest,
    BrowserNotOpened,     // cause
    RestartFailed,        // cause
    // Linux package update.
    UpdateOnlyForDistros,
    UpdateRecordChanged,
    UpdatePackageDamaged,
    UpdateAuthDismissed,
    UpdateNotAuthorized,
    UpdateServerUnreachable,  // cause
    UpdateAnswerUnreadable,   // cause
    UpdateForeignAddress,     // address
    UpdateNoChecksum,
    UpdateAnswerTooLarge,
    UpdateServerStatus,       // status code
    UpdateNotDownloaded,      // cause
    UpdateNotInstalled,       // cause
    UpdateToolFailed,         // tool, exit code
    // Modules not connected yet.
    AssistantNotConnected,
    RecognitionNotConnected,
    LayoutNotConnected,
    WordEditingNotConnected,
    PrintingNotConnected,
    // A component's error, its text made by the component's own table.
    Pdf,
    Render,
    CompareSource,
    Recognition,          // the OCR pipeline's English text
    Markdown,
    // A text made elsewhere.
    Text,
};

inline constexpr std::size_t kErrorKindCount = static_cast<std::size_t>(ErrorKind::Text) + 1;

// The kind's text with "{}" for each of its values, in the order listed above.
std::string_view error_template(ErrorKind kind);

class AppError {
public:
    // A text made elsewhere: kind Text.
    AppError(std::string text) : kind_(ErrorKind::Text), text_(std::move(text)) {}  // NOLINT: by design
    AppError(const char* text) : AppError(std::string(text)) {}                      // NOLINT: by design

    // The kind's text from the table, its "{}" filled with `values` in order.
    template <class... Values>
    static AppError of(ErrorKind kind, const Values&... values) {
        if constexpr (sizeof...(Values) == 0) return AppError(kind, std::string(error_template(kind)));
        else return AppError(kind, fmt::format(fmt::runtime(error_template(kind)), values...));
    }

    ErrorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string take_text() && { return std::move(text_); }
    // The text alone, for code that still passes errors as plain texts; its kind is lost there.
    operator std::string() const& { return text_; }               // NOLINT: by design
    operator std::string() && { return std::move(text_); }        // NOLINT: by design

    friend bool operator==(const AppError&, const AppError&) = default;
    friend bool operator==(const AppError& error, std::string_view text) { return error.text_ == text; }
    friend bool operator==(const AppError& error, const std::string& text) { return error.text_ == text; }
    friend bool operator==(const AppError& error, const char* text) { return error.text_ == text; }
    friend std::ostream& operator<<(std::ostream& out, const AppError& error) { return out << error.text_; }

private:
    AppError(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    ErrorKind kind_;
    std::string text_;
};

}  // namespace velkora
