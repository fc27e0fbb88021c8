#include "velkora-documents/saving.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/encrypt_write.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-pdf/kept_security.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/document_view.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/page_classification.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

std::unexpected<AppError> pdf_failure(const pdf::PdfError& error) { return std::unexpected(from_pdf_error(error)); }

TextLayerWord layer_word(const RecognizedWord& word) {
    return {word.text, word.x0, word.y0, word.x1, word.y1, word.angle};
}

// The page's recognised words as lines of the text layer, in reading order: each recognised
// line with its words in order, then every word no line names as a line of its own. Words
// without text (redacted ones) are left out.
std::vector<pdf::TextLayerLine> layer_lines(const std::vector<RecognizedWord>& words,
                                            const std::vector<RecognizedLine>& lines) {
    std::vector<pdf::TextLayerLine> layer;
    std::vector<bool> placed(words.size(), false);
    for (const RecognizedLine& line : lines) {
        pdf::TextLayerLine out;
        for (const std::uint64_t index : line.word_indexes) {
            if (index >= words.size() || placed[index]) continue;
            placed[index] = true;
            if (!words[index].text.empty()) out.words.push_back(layer_word(words[index]));
        }
        if (!out.words.empty()) layer.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!placed[i] && !words[i].text.empty()) layer.push_back({{layer_word(words[i])}});
    return layer;
}

// Adds the text layer of every page recognised under the document's current generation.
std::expected<void, AppError> add_recognized_text(const OpenDocument& document, pdf::PdfDocument& parsed) {
    auto recognition = document.recognition->lock();
    if (recognition->generation != document.recognition_generation) return {};
    static const std::vector<RecognizedLine> kNoLines;
    for (const auto& [page, words] : recognition->finished_pages) {
        const auto lines = recognition->lines.find(page);
        const std::vector<pdf::TextLayerLine> layer = layer_lines(
            words, lines == recognition->lines.end() ? kNoLines : lines->second);
        if (layer.empty()) continue;
        if (auto added = pdf::add_text_layer_lines(parsed, page, layer); !added) return pdf_failure(added.error());
    }
    return {};
}

// Whether recognition finished pages under the document's current generation, whose words a
// save adds as text layers.
bool has_recognized_words(const OpenDocument& document) {
    auto recognition = document.recognition->lock();
    return recognition->generation == document.recognition_generation && !recognition->finished_pages.empty();
}

// `parsed`, the document's current bytes with its text layers, as an update or written whole.
std::expected<std::string, AppError> written_for_output(const OpenDocument& document, const pdf::PdfDocument& parsed) {
    auto written = saves_incrementally(document, parsed) ? pdf::write_incremental_update(parsed)
                                                         : pdf::write_full_document(parsed);
    if (!written) return pdf_failure(written.error());
    return std::move(*written);
}

// The security the saved file gets: none without an open password; the document's own while its
// protection is unchanged, so both passwords, the permissions and the ciphers stay as they were;
// otherwise a new AES-256 handler for the open password that keeps the owner password (a random
// one when it is not known) and the permissions.
std::expected<std::optional<pdf::EncryptionSetup>, AppError> security_to_write(const OpenDocument& document) {
    if (!document.open_password) return std::nullopt;
    if (document.security && !document.protection_changed) return document.security;
    const std::int32_t permissions = document.security ? pdf::encryption_permissions(document.security->encrypt_dict)
                                                       : pdf::kAllPermissions;
    auto setup = pdf::build_encryption(*document.open_password, document.owner_password.value_or(""), permissions);
    if (!setup) return pdf_failure(setup.error());
    return std::optional<pdf::EncryptionSetup>(std::move(*setup));
}

// The bytes that reach the disk: the output itself, or the output written again under
// `security` from a parse that shares it, handed to the file in pieces as they are made. Both
// are borrowed for the write.
FileContent content_to_write(const std::optional<pdf::EncryptionSetup>& security, const pdf::SharedBytes& output) {
    return [&security, &output](const PieceWriter& write) -> std::expected<void, AppError> {
        if (!security) {
            write(*output);
            return {};
        }
        auto parsed = pdf::load_pdf_document(output);
        if (!parsed) return pdf_failure(parsed.error());
        auto encrypted = pdf::write_full_document_to(**parsed, write, &*security);
        if (!encrypted) return pdf_failure(encrypted.error());
        return {};
    };
}

// Makes the saved bytes, which `parsed` holds, the document's new starting point: its bytes become
// the new source bytes, shared with it, and the old parse and source go.
void restart_from_saved(OpenDocument& document, const std::filesystem::path& target,
                        std::unique_ptr<pdf::PdfDocument> parsed, PageClassification classification,
                        std::uint64_t generation, std::optional<pdf::EncryptionSetup> security) {
    document.path = target;
    document.made_in_program = false;
    document.pdf = std::move(parsed);
    document.source_bytes = document.pdf->shared_bytes();
    document.kind = std::move(classification.kind);
    document.ocr_pages = std::move(classification.ocr_pages);
    document.scan_pages = std::move(classification.scan_pages);
    // The saved file holds the enhanced pictures in place of the scans: there is no going back.
    if (document.edits.enhancement_applied()) document.enhanced_pictures_saved = true;
    document.edits.clear();
    document.note.reset();
    document.protection_changed = false;
    document.security = std::move(security);
    const std::uint64_t pages = document.page_count();
    document.current_page = pages == 0 ? 0 : std::min(document.current_page, pages - 1);
    document.recognition_generation = generation;
    // The revision keeps rising: page pictures of the saved document must not be taken for the
    // ones the user interface fetched under an earlier revision of the same document id.
    ++document.revision;
    document.layout = 0;
}

// Whether `target` is the file the document was read from or saved to last, links followed.
bool is_own_file(const OpenDocument& document, const std::filesystem::path& target) {
    if (document.made_in_program || !document.file_identity) return false;
    std::error_code failed;
    const auto own = std::filesystem::weakly_canonical(document.path, failed);
    if (failed) return false;
    const auto other = std::filesystem::weakly_canonical(target, failed);
    return !failed && own == other;
}

// What the save dialog found at `target` when it answered it, taken once; none when the path
// did not come from the dialog.
std::optional<std::optional<FileIdentity>> take_save_choice(DocumentServices& services,
                                                            const std::filesystem::path& target) {
    auto choices = services.save_choices.lock();
    const auto found = choices->find(target);
    if (found == choices->end()) return std::nullopt;
    std::optional<FileIdentity> chosen = found->second;
    choices->erase(found);
    return chosen;
}

// What the write of a save may replace: the file the document was read from or saved to last
// when it saves over that file, else what the save dialog found at the target, else what is
// there now; nothing when nothing was; anything once the user said «Заменить».
SafeWriteOptions save_write_options(DocumentServices& services, const OpenDocument& document,
                                    const std::filesystem::path& target, bool replace_changed) {
    SafeWriteOptions options;
    const auto chosen = take_save_choice(services, target);
    if (replace_changed) return options;
    std::optional<FileIdentity> found;
    if (is_own_file(document, target)) {
        found = document.file_identity;
    } else {
        found = chosen ? *chosen : file_identity(target);
    }
    options.expected = found;
    options.expected_missing = !found;
    return options;
}

}  // namespace

bool is_restricted(const OpenDocument& document) {
    return document.open_password && document.security && pdf::withholds_permissions(*document.security);
}

bool saves_incrementally(const OpenDocument& document, const pdf::PdfDocument& parsed) {
    return pdf::document_is_signed(parsed) && !document.edits.redacts() && !document.open_password &&
           !document.edits.removes_pages();
}

std::expected<OutputParse, AppError> parse_for_output(const OpenDocument& document) {
    // A document without changes and without recognised words to add is its own parse, which is
    // then the parse of its source bytes: no copy of them, no second parse.
    if (document.pdf && !pdf::has_modified_objects(*document.pdf) && !has_recognized_words(document))
        return OutputParse{document.pdf.get(), nullptr};
    VELKORA_TRY(auto current, shared_document_bytes(document));
    auto parsed = pdf::load_pdf_document(std::move(current));
    if (!parsed) return pdf_failure(parsed.error());
    VELKORA_TRY_VOID(add_recognized_text(document, **parsed));
    const pdf::PdfDocument* own = parsed->get();
    return OutputParse{own, std::move(*parsed)};
}

std::expected<std::string, AppError> document_bytes_for_output(const OpenDocument& document) {
    VELKORA_TRY(auto parse, parse_for_output(document));
    return written_for_output(document, *parse.document);
}

std::expected<Json, AppError> save_document(Shell& shell, DocumentServices& services, DocumentLock& locked,
                                            const std::filesystem::path& target, bool replace_changed) {
    OpenDocument* document = &*locked;
    // What the user asked to replace is what is there now: a file another program puts there
    // while the bytes are made is not replaced unasked.
    const SafeWriteOptions options = save_write_options(services, *document, target, replace_changed);
    if (!document->undecryptable_streams.empty())
        return std::unexpected(AppError::of(ErrorKind::StreamsNotDecrypted, file_name_text(target),
                                            fmt::format("{}", fmt::join(document->undecryptable_streams, ", "))));
    VELKORA_TRY(auto made, document_bytes_for_output(*document));
    // One buffer for the write, its encryption and the document's new source.
    const pdf::SharedBytes output = std::make_shared<const std::string>(std::move(made));
    VELKORA_TRY(auto security, security_to_write(*document));
    if (services.before_save_write) services.before_save_write();
    VELKORA_TRY(auto saved, write_file_safely_in_pieces(target, content_to_write(security, output), options));

    const bool is_signed = pdf::document_is_signed(*document->pdf);
    const bool incremental = saves_incrementally(*document, *document->pdf);
    log_line(*services.log_sink, fmt::format("сохранено «{}»: {} байт, {}", file_name_text(target), output->size(),
                                             incremental ? kSavedIncrementalWay : kSavedFullWay));

    // The written bytes start with their header, so the parse keeps them as they are.
    auto parsed = pdf::load_pdf_document(output);
    if (!parsed) return pdf_failure(parsed.error());
    PageClassification classification = classify_pages(**parsed);
    const std::uint64_t generation = services.take_next_id();
    restart_from_saved(*document, target, std::move(*parsed), std::move(classification), generation,
                       std::move(security));
    document->file_identity = saved;
    start_recognition(shell, services, *document);
    if (incremental) {
        document->note = std::string(kIncrementalSaveNote);
    } else if (is_signed) {
        document->note = std::string(kSignatureBrokenNote);
    }

    VELKORA_TRY(auto view, document_view(services, *document));
    locked.publish();
    update_window_title(shell, *services.open_documents.lock());
    return view;
}

void remember_save_choice(DocumentServices& services, const std::filesystem::path& path) {
    (*services.save_choices.lock())[path] = file_identity(path);
}

}  // namespace velkora
