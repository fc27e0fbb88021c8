// libFuzzer target: any bytes as a PDF file: the header, the cross-reference (tables and streams,
// /Prev and /XRefStm chains), the trailer, the security handler with the empty password, the page
// tree; then every object the cross-reference lists (objects inside object streams included),
// every stream decoded, and the content of the first pages.
//
// Every step must answer a value or its error, never crash; a document that loads must agree
// with itself (an object read twice is the same object).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace {

using namespace velkora::pdf;

// Enough to reach every object of the seeds and of their mutations, few enough to stay fast.
constexpr std::size_t kMaxObjectsRead = 400;
constexpr std::uint64_t kMaxPagesRead = 8;

void read_objects(const PdfDocument& doc) {
    std::size_t read = 0;
    for (const auto& [number, entry] : doc.xref().entries) {
        if (++read > kMaxObjectsRead) break;
        auto object = load_object(doc, number, 0);
        if (!object) continue;
        auto again = load_object(doc, number, 0);
        if (!again || !(*again == *object)) __builtin_trap();
        if (const PdfStream* stream = object->stream()) (void)decode_stream(doc, stream->dict, stream->data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = load_pdf_document(std::string(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    read_objects(**doc);
    const std::uint64_t pages = std::min<std::uint64_t>((*doc)->pages.size(), kMaxPagesRead);
    for (std::uint64_t page = 0; page < pages; ++page) {
        (void)page_content_streams(**doc, page);
        (void)page_resources(**doc, page);
    }
    (void)header_version(**doc);
    return 0;
}
