#pragma once
// AppError: the one error value of the back end, a kind and its Russian text, from the command
// bodies to the wire. Every kind's text comes from one table (error_template); a command answers
// the text unchanged, so "PASSWORD_REQUIRED" and "WRONG_PASSWORD" leave exactly as they stand.
// Callers branch on kind(), never on the text.
//
// The errors of the components keep their own tables; component_errors.hpp maps each one to a
// value here. An error is made only through of(): there is no conversion from or to a plain
// text, so every error the back end answers has its kind.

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
    PdfiumMissing,
    // Pages, page files and redaction.
    NoPagesChosen,
    CannotDeleteAllPages,
    IncompleteOrder,
    NothingToUndo,
    RollbackFailed,       // the failure, the rollback's failure
    NothingToInsert,
    SourceUnreadable,     // path, cause
    SourceNotImported,    // name, cause
    TooFewSources,
    TabClosed,
    PartTooSmall,
    NoParts,
    BadPartName,          // base name
    CannotReplace,        // file name, cause
    NothingToRedact,
    RedactionFailed,      // cause
    // Pictures as documents.
    PictureUnreadable,    // decoder's text
    NoPictures,
    EmptyPicture,         // page number from 1
    PictureNotEncoded,    // encoder's text
    // Word edits.
    NoSuchFace,           // face name
    NoSuchWord,           // word id
    WordLostAfterUndo,
    WordNotDeletable,
    WordNotEditable,      // the word's own reason
    StaleRecognition,
    NoRecognisedWord,
    // Comparison.
    NoSuchComparison,
    SameSource,
    Cancelled,
    SideDocumentClosed,
    DocumentBClosed,
    RecognitionTimeout,
    SideWithoutDocument,
    CompareInternal,
    CompareNotReady,
    TextNotExtracted,
    PdfReportNeedsFonts,
    NoReportFaces,
    ReportFormatUnsupported,  // format
    ScanNeedsRecognition,     // reason
    SourceFormatUnsupported,  // extension
    // Enhancement of scans.
    NoWholePageScans,
    EnhancementRunning,
    // Shell commands.
    // The window's bridge to the page.
    ForeignPage,
    ServiceNotGranted,    // service name
    PageRequestMalformed, // the reader's English text
    NoAnswer,
    NotSelftest,
    BrowserNotOpened,     // cause
    RestartFailed,        // cause
    LinkRefused,          // link
    BadPictureAddress,    // address
    FolderUnresolved,     // the path resolver's text
    System,               // the operating system's text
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
    UpdateNotSigned,
    // Corrections on scans.
    FontSetFailed,        // the text recorded when the font set did not load
    FontSetEmpty,
    OneWordWithoutSpaces,
    PatchNotEncoded,      // the JPEG encoder's text
    // Printing.
    RendererNotLoaded,
    PrinterRefusedJob,
    PrintAborted,         // cause
    // Scanning.
    ScannerSilent,        // base address, the HTTP client's text
    ScannerStatus,        // base address, status
    ScannerReply,         // the HTTP client's text
    ScannerNotXml,        // the XML reader's text
    ScannerNoSources,
    ScanAddressEmpty,
    ScanNoConnection,     // base address
    ScanAddressFailed,    // address as typed, the last error
    ScanFolderFailed,     // the system's text
    BadScanFolder,        // folder
    UnknownScanner,
    ScanSourceMissing,
    FeederEmpty,
    FeederJam,
    JobNotAccepted,       // the HTTP client's text
    ScannerBusy,
    JobRefused,           // status
    NoJobAddress,
    PageNotReceived,      // the HTTP client's text
    PageStatus,           // status
    NoScannedPages,
    ScanUnreadable,       // the decoder's text
    ScanimageMissing,
    SaneFailed,           // scanimage's first line
    SaneNoImage,
    ScannerTimedOut,
    WiaUnavailable,       // cause
    ScanTaskFailed,       // the failure's text
    // Assistant chats, turns and proposals.
    EmptyMessage,
    AssistantNoProfile,
    AssistantNotConfigured,
    ConsentNeeded,        // the server's label
    AssistantBusy,
    AssistantStartFailed, // the system's text
    PlatformNotConnected,
    ChatNotOpen,
    ChatNotFound,
    ProposalNotFound,
    ProposalDecided,
    EditsForOtherTab,
    // Modules not connected yet.
    RecognitionNotConnected,
    LayoutNotConnected,
    // A component's error, its text made by the component's own table.
    Pdf,
    Render,
    Image,                // a picture codec's text
    CompareSource,
    Recognition,          // the OCR pipeline's English text
    Markdown,
    Assistant,            // the assistant's text, from its own table (the last kind)
};

inline constexpr std::size_t kErrorKindCount = static_cast<std::size_t>(ErrorKind::Assistant) + 1;

// The kind's text with "{}" for each of its values, in the order listed above.
std::string_view error_template(ErrorKind kind);

class AppError {
public:
    // The kind's text from the table, its "{}" filled with `values` in order.
    template <class... Values>
    static AppError of(ErrorKind kind, const Values&... values) {
        if constexpr (sizeof...(Values) == 0) return AppError(kind, std::string(error_template(kind)));
        else return AppError(kind, fmt::format(fmt::runtime(error_template(kind)), values...));
    }

    ErrorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string take_text() && { return std::move(text_); }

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
