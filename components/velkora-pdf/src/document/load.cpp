// Opening a document: the header, the cross-reference, the security handler and the page table.

#include <algorithm>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/security.hpp"

#include "loader.hpp"

namespace velkora::pdf {

namespace {

constexpr std::string_view kHeader = "%PDF-";
// The header must lie wholly within this many bytes at the start of the file.
constexpr std::size_t kHeaderWindow = 1024;
// The shortest file, from its header on, that can hold a cross-reference and a trailer.
constexpr std::size_t kMinFileBytes = 32;
// At most this many digits and dots of the header's version are read.
constexpr std::size_t kMaxVersionChars = 7;

std::expected<std::size_t, PdfError> find_header(std::string_view bytes) {
    if (bytes.empty()) return std::unexpected(PdfError::truncated());
    // Cutting the window before the search makes the whole header fit inside it: one that starts
    // at byte 1019 ends with byte 1023 and is found, one that starts at 1020 is not.
    const std::string_view window = bytes.substr(0, kHeaderWindow);
    const std::size_t at = window.find(kHeader);
    if (at == std::string_view::npos) return std::unexpected(PdfError::not_pdf());
    return at;
}

}  // namespace

PdfDocument::PdfDocument(SharedBytes bytes, XrefTable xref)
    : bytes_(std::move(bytes)), xref_(std::move(xref)), caches_(std::make_unique<ObjectCaches>()) {}

PdfDocument::~PdfDocument() = default;

std::optional<ObjectId> EmbeddedFontTable::find(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = fonts_.find(key);
    return it == fonts_.end() ? std::nullopt : std::optional<ObjectId>(it->second);
}

void EmbeddedFontTable::insert(std::string key, ObjectId id) {
    std::lock_guard lock(mutex_);
    // A second insert under the same key replaces the object that find gives from then on.
    fonts_.insert_or_assign(std::move(key), id);
}

// The outer optional tells whether the pair is known at all; the pointer inside is given back as
// it was inserted, so a null face that was inserted comes back as a known answer. Fonts are
// compared by ownership rather than by address, since a new font may lie where a freed one lay.
std::optional<const FontFace*> SubstituteFaceTable::find(const std::shared_ptr<const PdfFont>& font,
                                                         const FontSet& set) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.set == &set && !entry.font.owner_before(font) && !font.owner_before(entry.font)) return entry.face;
    return std::nullopt;
}

void SubstituteFaceTable::insert(const std::shared_ptr<const PdfFont>& font, const FontSet& set, const FontFace* face) {
    std::lock_guard lock(mutex_);
    // Dropping the entries of dead fonts on each insert keeps the table from growing with fonts
    // that are gone.
    std::erase_if(entries_, [](const Entry& entry) { return entry.font.expired(); });
    entries_.push_back(Entry{font, &set, face});
}

std::expected<std::unique_ptr<PdfDocument>, PdfError> load_pdf_document(std::string bytes,
                                                                        std::optional<std::string> password) {
    VELKORA_TRY(const std::size_t header, find_header(bytes));
    // From here on offsets count from the header. Erasing in place leaves the other overload a
    // header at 0, so it makes no second copy of the file.
    if (header > 0) bytes.erase(0, header);
    return load_pdf_document(std::make_shared<const std::string>(std::move(bytes)), std::move(password));
}

std::expected<std::unique_ptr<PdfDocument>, PdfError> load_pdf_document(SharedBytes bytes,
                                                                        std::optional<std::string> password) {
    if (!bytes) return std::unexpected(PdfError::truncated());
    VELKORA_TRY(const std::size_t header, find_header(*bytes));
    if (header > 0) bytes = std::make_shared<const std::string>(bytes->substr(header));
    // Measured after the cut, so junk before the header does not count towards the minimum.
    if (bytes->size() < kMinFileBytes) return std::unexpected(PdfError::truncated());

    VELKORA_TRY(XrefTable xref, load_xref(*bytes));
    std::unique_ptr<PdfDocument> doc(new PdfDocument(std::move(bytes), std::move(xref)));

    // The encryption dictionary is resolved while the document has no decryption state yet, so it
    // is read as it lies in the file. The state is set only after the password has been accepted.
    if (const PdfObject* stored = doc->trailer().find("Encrypt")) {
        VELKORA_TRY(const PdfObject encrypt, resolve_object(*doc, *stored));
        const PdfDictionary* dict = encrypt.dictionary();
        if (!dict) return std::unexpected(PdfError::corrupt("словарь шифрования не словарь"));
        const ObjectId* reference = stored->reference();
        auto crypt = read_encryption(*dict, first_document_id(doc->trailer()), password.value_or(""),
                                     reference ? std::optional(reference->number) : std::nullopt);
        if (!crypt) {
            // With no password given the empty one was tried. Its failure asks the caller for a
            // password, while a wrong password that was given is reported as wrong.
            if (!password && crypt.error().kind() == PdfErrorKind::WrongPassword)
                return std::unexpected(PdfError::password_required());
            return std::unexpected(std::move(crypt).error());
        }
        PdfDocument::Loader::set_crypt(*doc, std::move(*crypt));
        // What was read while /Encrypt was resolved was read before decryption was known.
        PdfDocument::Loader::caches(*doc).clear_read_objects();
    }

    // Built last, so that objects read for it are decrypted.
    VELKORA_TRY(doc->pages, build_page_table(*doc));
    return doc;
}

std::optional<std::string> header_version(const PdfDocument& doc) {
    const std::string_view bytes = doc.bytes();
    if (bytes.size() <= 11) return std::nullopt;
    // Loading cut the bytes to start at the header, so the version follows it directly: "%PDF-1.7"
    // gives "1.7", and "1.23456789" would be cut to "1.23456".
    const std::string_view rest = bytes.substr(kHeader.size(), kMaxVersionChars);
    const auto end = std::ranges::find_if_not(rest, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (end == rest.begin()) return std::nullopt;
    return std::string(rest.begin(), end);
}

}  // namespace velkora::pdf
