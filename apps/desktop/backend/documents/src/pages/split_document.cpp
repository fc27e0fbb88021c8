// Splitting the locked document into new files, one per part.

#include <fmt/format.h>

#include "velkora/documents/services.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/files.hpp"
#include "velkora/pages/page_files.hpp"
#include "velkora/text.hpp"

namespace velkora {

std::expected<std::vector<std::string>, AppError> split_document_by_rule(
    DocumentServices& services, const OpenDocument& document, const SplitRule& rule,
    const std::filesystem::path& dir, std::string_view base) {
    // An empty folder would be the working folder of the program, which the user never chose.
    if (dir.empty()) return std::unexpected(AppError::of(ErrorKind::NoPartsFolder));
    if (auto valid = check_part_base(base); !valid) return std::unexpected(std::move(valid.error()));
    auto parts = split_parts(rule, document.page_count());
    if (!parts) return std::unexpected(std::move(parts.error()));

    std::vector<std::string> written;
    for (const std::vector<std::uint64_t>& part : *parts) {
        auto bytes = extract_pages_to_pdf(document, part);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        const std::string label = part_label(part);
        // Taken names are skipped, never replaced: the first free one of "…", "… 2", "… 3".
        auto path = write_new_file_safely(
            [&](std::uint64_t attempt) {
                return dir / part_file_name(base, label, attempt == 0 ? 0 : attempt + 1);
            },
            *bytes);
        if (!path) return std::unexpected(std::move(path.error()));
        written.push_back(path_text(*path));
    }
    log_line(*services.log_sink, fmt::format("документ разделён на {} файлов", written.size()));
    return written;
}

}  // namespace velkora
