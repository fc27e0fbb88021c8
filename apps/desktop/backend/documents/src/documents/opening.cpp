/*
 * Opens a file from disk as a document in a new tab. A picture is first converted to a PDF and an
 * encrypted PDF is rewritten in plain form, so both kinds of file meet in build_parsed_document,
 * which parses whatever has not been parsed yet, classifies the pages and starts recognition.
 * Passwords and security settings travel beside the bytes and are set on the document once it is
 * built.
 */
#include "velkora-documents/opening.hpp"

#include <sys/stat.h>

#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/kept_security.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/imagedoc/picture_document.hpp"
#include "velkora-documents/page_classification.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so the difference cannot become
// negative. Fractions of a millisecond are dropped.
std::int64_t milliseconds_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Falls back to the whole path when it yields no file name, so that log lines and errors still
// name something.
std::string display_name(const fs::path& path) {
    std::string name = file_name_text(path);
    return name.empty() ? path_text(path) : name;
}

// 0-based pages as the 1-based list of the log: [1, 2, 5].
std::string one_based_list(const std::vector<std::uint64_t>& pages) {
    std::vector<std::uint64_t> numbers;
    numbers.reserve(pages.size());
    for (const std::uint64_t page : pages) numbers.push_back(page + 1);
    return fmt::format("[{}]", fmt::join(numbers, ", "));
}

// A count of 3 gives 0, 1, 2; a count of 0 gives an empty list.
std::vector<std::uint64_t> all_pages(std::uint64_t count) {
    std::vector<std::uint64_t> pages(count);
    for (std::uint64_t i = 0; i < count; ++i) pages[i] = i;
    return pages;
}

// A parse of a document's bytes and how long it took.
struct ParsedPdf {
    // Null when the bytes still have to be parsed or could not be; build_parsed_document then
    // parses them itself.
    std::unique_ptr<pdf::PdfDocument> document;
    std::int64_t milliseconds = 0;
};

// The bytes of an opened PDF file and what opening it decided.
struct OpenedPdf {
    // For an encrypted file these are the rewritten plain bytes, not those on disk.
    pdf::SharedBytes bytes;  // what the document keeps as its source
    ParsedPdf parsed;        // its document when `bytes` were already parsed
    // Set for encrypted files only, and then to an empty string when no password was given.
    std::optional<std::string> open_password;
    std::optional<pdf::EncryptionSetup> security;
    std::optional<std::string> owner_password;
    std::vector<std::uint32_t> undecryptable_streams;
};

// The security of an encrypted file, kept for its saves, and the password when it is the owner's.
std::expected<OpenedPdf, AppError> decrypted_pdf(const pdf::PdfDocument& parsed,
                                                 const std::optional<std::string>& password) {
    auto plain = pdf::write_full_document(parsed);
    if (!plain) return std::unexpected(from_pdf_error(plain.error()));
    auto security = pdf::kept_encryption(parsed);
    if (!security) return std::unexpected(from_pdf_error(security.error()));
    // The values follow the order of the fields in OpenedPdf. `parsed` stays empty because the
    // parse at hand belongs to the encrypted bytes: build_parsed_document parses the plain ones,
    // so the document matches its source bytes.
    OpenedPdf opened{std::make_shared<const std::string>(std::move(*plain)),
                     {},
                     password.value_or(std::string()),
                     std::move(*security),
                     {},
                     pdf::undecryptable_streams(parsed)};
    // `security` may be empty and is tested first; open_password was filled by value_or above, so
    // reading it needs no test.
    if (opened.security &&
        pdf::is_owner_password(opened.security->encrypt_dict, opened.security->document_id, *opened.open_password))
        opened.owner_password = opened.open_password;
    return opened;
}

// Parses the file with the password; an encrypted file is rewritten without encryption. The parse
// of a plain file shares `bytes`.
std::expected<OpenedPdf, AppError> open_pdf_bytes(pdf::SharedBytes bytes, const std::optional<std::string>& password) {
    const Clock::time_point start = Clock::now();
    auto parsed = pdf::load_pdf_document(bytes, password);
    if (!parsed) {
        // The two password failures keep kinds of their own, so a caller can tell a missing
        // password from a wrong one. Other failures leave here as a success without a document.
        if (parsed.error().kind() == pdf::PdfErrorKind::PasswordRequired)
            return std::unexpected(AppError::of(ErrorKind::PasswordRequired));
        if (parsed.error().kind() == pdf::PdfErrorKind::WrongPassword)
            return std::unexpected(AppError::of(ErrorKind::WrongPassword));
        // Not a PDF or damaged: building the document reports it with the file's name.
        return OpenedPdf{std::move(bytes), {}, std::nullopt, {}, {}, {}};
    }
    // Hands the finished parse on with its time, so a plain file is parsed only once.
    if (!(*parsed)->is_encrypted())
        return OpenedPdf{std::move(bytes), {std::move(*parsed), milliseconds_since(start)}, std::nullopt, {}, {}, {}};
    return decrypted_pdf(**parsed, password);
}

// build_open_document with the bytes already parsed when `parsed` holds a document.
std::expected<OpenDocument, AppError> build_parsed_document(Shell& shell, DocumentServices& services, fs::path path,
                                                            pdf::SharedBytes bytes, ParsedPdf parsed,
                                                            std::optional<KnownClassification> known) {
    const std::string name = display_name(path);
    if (!parsed.document) {
        const Clock::time_point parse_start = Clock::now();
        // No password is needed: the bytes are plain, converted from a picture or rewritten by
        // decrypted_pdf. Bytes that open_pdf_bytes failed to parse are tried again here, which
        // yields the cause for the log and the error.
        auto loaded = pdf::load_pdf_document(bytes);
        if (!loaded) {
            const std::string cause = pdf::pdf_error_to_string(loaded.error());
            log_line(*services.log_sink, fmt::format("не открыт «{}»: {}", name, cause));
            return std::unexpected(AppError::of(ErrorKind::CannotOpen, name, cause));
        }
        parsed = {std::move(*loaded), milliseconds_since(parse_start)};
    }
    std::unique_ptr<pdf::PdfDocument> document = std::move(parsed.document);
    const std::int64_t parse_ms = parsed.milliseconds;

    const Clock::time_point classify_start = Clock::now();
    PageClassification classification;
    if (known) {
        // Both page lists get the known pages. Braced initialisers are evaluated left to right, so
        // the copy is taken before the move empties the source; swapping the two would lose pages.
        classification = {std::move(known->kind), known->pages, std::move(known->pages)};
    } else {
        classification = classify_pages(*document);
    }
    const std::int64_t classify_ms = milliseconds_since(classify_start);

    // Has to come before the moves below, as it reads `bytes`, `document` and `classification`,
    // which `opened` then takes over.
    log_line(*services.log_sink,
             fmt::format("открыт «{}»: {} байт, страниц {}, вид {}, распознать {}; разбор {} мс, вид {} мс", name,
                         bytes->size(), document->pages.size(), classification.kind,
                         one_based_list(classification.ocr_pages), parse_ms, classify_ms));
    // Pages that could not be read are only logged; the document opens all the same.
    if (!classification.unreadable.empty())
        log_line(*services.log_sink, fmt::format("«{}»: {}", name, classification.unreadable));

    OpenDocument opened;
    // Taken only after the parse succeeded, so a file that fails to parse uses up no id.
    opened.id = services.take_next_id();
    opened.path = std::move(path);
    opened.source_bytes = std::move(bytes);
    opened.pdf = std::move(document);
    opened.kind = std::move(classification.kind);
    opened.ocr_pages = std::move(classification.ocr_pages);
    opened.scan_pages = std::move(classification.scan_pages);
    opened.recognition_generation = opened.id;
    // Comes after the fields are filled, because it is given the document as it stands. The tab is
    // added later, by the caller.
    start_recognition(shell, services, opened);
    return opened;
}

}  // namespace

// For bytes that were not parsed before: the empty ParsedPdf makes build_parsed_document parse
// them. Without `known` the pages are classified from their content.
std::expected<OpenDocument, AppError> build_open_document(Shell& shell, DocumentServices& services, fs::path path,
                                                          std::string bytes, std::optional<KnownClassification> known) {
    return build_parsed_document(shell, services, std::move(path),
                                 std::make_shared<const std::string>(std::move(bytes)), {}, std::move(known));
}

// Returns the view of the new document. Each error returns before add_tab, so a failed opening
// leaves no tab behind.
std::expected<Json, AppError> open_document_file(Shell& shell, DocumentServices& services,
                                                 const std::string& path_argument,
                                                 const std::optional<std::string>& password) {
    const fs::path path(path_argument);
    FileIdentity identity;
    VELKORA_TRY(auto bytes, read_document_file(path, &identity));

    std::expected<OpenDocument, AppError> built;
    const std::string extension = lower_case_extension(path);
    // These four stay empty for a picture. They are kept outside the branches because
    // build_parsed_document does not take them.
    std::optional<std::string> open_password;
    std::optional<pdf::EncryptionSetup> security;
    std::optional<std::string> owner_password;
    std::vector<std::uint32_t> undecryptable;
    if (imagedoc::is_image_extension(extension)) {
        VELKORA_TRY(auto converted, imagedoc::image_file_to_pdf(bytes, extension));
        // Classification is skipped, since each page made from a picture needs recognition: two
        // pages give the kind "scanned" with pages 0 and 1.
        built = build_open_document(shell, services, path, std::move(converted.pdf),
                                    KnownClassification{"scanned", all_pages(converted.page_count)});
    } else {
        VELKORA_TRY(auto opened, open_pdf_bytes(std::make_shared<const std::string>(std::move(bytes)), password));
        open_password = std::move(opened.open_password);
        security = std::move(opened.security);
        owner_password = std::move(opened.owner_password);
        undecryptable = std::move(opened.undecryptable_streams);
        built = build_parsed_document(shell, services, path, std::move(opened.bytes), std::move(opened.parsed),
                                      std::nullopt);
    }
    // Must precede the assignments below, which reach into the built document.
    if (!built) return std::unexpected(std::move(built.error()));
    built->open_password = std::move(open_password);
    built->security = std::move(security);
    built->owner_password = std::move(owner_password);
    built->undecryptable_streams = std::move(undecryptable);
    built->file_identity = identity;

    // Made before add_tab, which is given the document by move; `built` must not be read after
    // that.
    VELKORA_TRY(auto view, document_view(services, *built));

    add_tab(shell, services, std::move(*built));
    return view;
}

}  // namespace velkora
