#pragma once
// One outline (bookmark) entry as it travels between documents.

#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

struct OutlineItem {
    // The bytes of the entry's /Title string as stored: a PDF text string (PDFDocEncoding, or
    // UTF-16BE after FE FF); empty when the entry has none.
    std::string title;
    // The entries below this one, in outline order.
    std::vector<OutlineItem> children;
    // The page object the entry's destination points to; none without a usable destination.
    std::optional<ObjectId> page;

    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

}  // namespace velkora::pdf
