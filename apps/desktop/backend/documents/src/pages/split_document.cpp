// Splitting the locked document into new files, one per part.

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

// Hands the parts, each copied from `source`, to `files`, then puts the last of them in place.
std::expected<void, AppError> write_parts(const PartSource& source,
                                          const std::vector<std::vector<std::uint64_t>>& parts,
                                          const std::filesystem::path& dir, std::string_view base,
                                          NewFilesWriter& files) {
    for (const std::vector<std::uint64_t>& part : parts) {
        VELKORA_TRY(auto bytes, pages_to_pdf(source, part));
        // Taken names are skipped, never replaced: the first free one of "…", "… 2", "… 3".
        auto added = files.add(
            [dir, base = std::string(base), label = part_label(part)](std::uint64_t attempt) {
                return dir / part_file_name(base, label, attempt == 0 ? 0 : attempt + 1);
            },
            bytes);
        if (!added) return added;
    }
    return files.finish();
}

}  // namespace

std::expected<std::vector<std::string>, AppError> split_document_by_rule(DocumentServices& services,
                                                                         const OpenDocument& document,
                                                                         const SplitRule& rule,
                                                                         const std::filesystem::path& dir,
                                                                         std::string_view base) {
    // An empty folder would be the working folder of the program, which the user never chose.
    if (dir.empty()) return std::unexpected(AppError::of(ErrorKind::NoPartsFolder));
    VELKORA_TRY_VOID(check_part_base(base));
    auto parts = split_parts(rule, document.page_count());
    if (!parts) return std::unexpected(std::move(parts.error()));

    // Every part is copied from one parse of the document as it is written out.
    VELKORA_TRY(auto source, part_source(document));
    NewFilesWriter files;
    auto done = write_parts(source, *parts, dir, base, files);
    // The parts made before a failure are put in place all the same.
    if (!done) {
        (void)files.finish();
        return std::unexpected(std::move(done.error()));
    }
    std::vector<std::string> written;
    for (const std::filesystem::path& path : files.placed()) written.push_back(path_text(path));
    log_line(*services.log_sink, fmt::format("документ разделён на {} файлов", written.size()));
    return written;
}

}  // namespace velkora
