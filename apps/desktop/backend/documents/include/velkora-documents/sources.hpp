#pragma once
// A document as the interface names it for a comparison or a merge: an open tab (or a document a
// comparison keeps hidden) by its id, or a file by its path.

#include <cstdint>
#include <string>
#include <variant>

namespace velkora {

// An open tab or a hidden document, by its id.
struct DocumentSource {
    std::uint64_t id = 0;
};

// A file, by its path as the user interface sent it.
struct FileSource {
    std::string path;
};

using SourceDto = std::variant<DocumentSource, FileSource>;

}  // namespace velkora
