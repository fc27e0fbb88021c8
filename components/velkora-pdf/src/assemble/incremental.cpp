/*
 * Saves edits by appending to the original bytes, which stay as they are: the changed objects
 * first, then a cross-reference section for them, then the startxref that points at that section.
 * Offsets are noted while the objects are written, so the section can only be built after them. It
 * takes the form of the document's newest section, table or stream, and links back to that one
 * through /Prev. Apart from this, a check of the form dictionary tells whether the document
 * carries a signature.
 */
#include "velkora-pdf/incremental.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

namespace {

// The offset counts from the start of the whole output, original bytes included, because a
// cross-reference section addresses objects that way.
struct UpdateEntry {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    std::uint64_t offset = 0;
};

// Offsets of a cross-reference stream row take 4 bytes while every object starts below 4 GiB,
// and 8 bytes beyond, so that no offset is ever cut.
constexpr std::uint64_t kFourByteOffsetLimit = std::uint64_t{1} << 32;

// Runs of consecutive object numbers among entries sorted by number: (first number, length).
std::vector<std::pair<std::uint32_t, std::size_t>> consecutive_runs(const std::vector<UpdateEntry>& entries) {
    std::vector<std::pair<std::uint32_t, std::size_t>> runs;
    for (const UpdateEntry& entry : entries) {
        // The sum is taken in 64 bits so that a run ending at the highest 32-bit number does not
        // wrap to 0. Numbers 4, 5, 9 give (4, 2) and (9, 1).
        if (!runs.empty() && std::uint64_t{runs.back().first} + runs.back().second == entry.number) {
            ++runs.back().second;
        } else {
            runs.emplace_back(entry.number, 1);
        }
    }
    return runs;
}

// The old trailer's /Size by the integer rule; anything else counts as 0.
std::int64_t old_size(const PdfDictionary& trailer) {
    const PdfObject* size = dict_get(trailer, "Size");
    return size ? object_as_integer(*size).value_or(0) : 0;
}

// The values are copied as they stand, references included: an update keeps the old object
// numbers, so they still lead to the same objects.
PdfDictionary update_trailer(const PdfDocument& doc) {
    PdfDictionary trailer;
    for (const char* key : {"Root", "Info", "ID"}) {
        if (const PdfObject* value = dict_get(doc.trailer(), key)) trailer.insert(key, *value);
    }
    // Objects that did not change are not listed in the new section; a reader finds them by
    // following this offset to the previous one.
    trailer.insert("Prev", PdfObject::make_integer(static_cast<std::int64_t>(doc.xref().startxref)));
    return trailer;
}

// Most significant byte first, as cross-reference streams require: 0x0102 at width 4 becomes 00 00
// 01 02.
void append_big_endian(std::uint64_t value, int width, std::string& out) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void write_xref_stream(PdfDictionary trailer, std::int64_t number, std::uint64_t offset,
                       std::vector<UpdateEntry> entries, std::string& out) {
    // The stream is an object too, so it lists itself, at the offset where its own header is about
    // to be written.
    entries.push_back({static_cast<std::uint32_t>(number), 0, offset});
    std::sort(entries.begin(), entries.end(),
              [](const UpdateEntry& a, const UpdateEntry& b) { return a.number < b.number; });
    // The stream is written last, so its offset is the largest of all and its width fits every
    // row.
    const int offset_width = offset >= kFourByteOffsetLimit ? 8 : 4;

    PdfArray index;
    for (const auto& [first, length] : consecutive_runs(entries)) {
        index.push_back(PdfObject::make_integer(first));
        index.push_back(PdfObject::make_integer(static_cast<std::int64_t>(length)));
    }
    std::string rows;
    rows.reserve(entries.size() * static_cast<std::size_t>(3 + offset_width));
    for (const UpdateEntry& entry : entries) {
        // Type 1 marks an object stored plainly at an offset. With the 2-byte generation a row
        // takes 7 or 11 bytes, matching /W below.
        rows.push_back('\x01');
        append_big_endian(entry.offset, offset_width, rows);
        append_big_endian(entry.generation, 2, rows);
    }

    trailer.insert("Type", PdfObject::make_name("XRef"));
    trailer.insert("Size", PdfObject::make_integer(number + 1));
    trailer.insert("W", PdfObject::make_array({PdfObject::make_integer(1), PdfObject::make_integer(offset_width),
                                               PdfObject::make_integer(2)}));
    trailer.insert("Index", PdfObject::make_array(std::move(index)));
    fmt::format_to(std::back_inserter(out), "{} 0 obj\n", number);
    write_object(PdfObject::make_stream(PdfStream{std::move(trailer), std::move(rows)}), out);
    out.append("\nendobj\n");
}

// The entries must come sorted by number: `next` walks them once across all runs, so row order and
// run order have to agree.
void write_xref_table(PdfDictionary trailer, std::int64_t size, const std::vector<UpdateEntry>& entries,
                      std::string& out) {
    trailer.insert("Size", PdfObject::make_integer(size));
    out.append("xref\n");
    std::size_t next = 0;
    for (const auto& [first, length] : consecutive_runs(entries)) {
        fmt::format_to(std::back_inserter(out), "{} {}\n", first, length);
        for (std::size_t i = 0; i < length; ++i, ++next) {
            // Each row is exactly 20 bytes, line end included (10 + 1 + 5 + 1 + 1 + 2), since
            // readers find a row by multiplying.
            fmt::format_to(std::back_inserter(out), "{:010} {:05} n\r\n", entries[next].offset,
                           entries[next].generation);
        }
    }
    out.append("trailer\n");
    write_dictionary(trailer, out);
    out.push_back('\n');
}

}  // namespace

std::expected<std::string, PdfError> write_incremental_update(const PdfDocument& doc) {
    std::string out = doc.bytes();
    const std::vector<ModifiedObject> changed = modified_objects(doc);
    // Tested before encryption, so an unchanged encrypted document still comes back as its own
    // bytes.
    if (changed.empty()) return out;
    if (doc.is_encrypted()) {
        return std::unexpected(PdfError::edit_failed("зашифрованный файл сохраняется только полной перезаписью"));
    }

    // A file may end right after %%EOF; without a line break the first object header would run
    // into it.
    if (out.empty() || (out.back() != '\n' && out.back() != '\r')) out.push_back('\n');
    std::vector<UpdateEntry> entries;
    entries.reserve(changed.size() + 1);
    for (const ModifiedObject& object : changed) {
        // The offset is taken before the header is written, so it points at the object number
        // itself.
        entries.push_back({object.number, object.generation, out.size()});
        fmt::format_to(std::back_inserter(out), "{} {} obj\n", object.number, object.generation);
        write_object(object.object, out);
        out.append("\nendobj\n");
    }

    // The snapshot is sorted by number, so its last entry has the highest one.
    const std::int64_t size = std::max(old_size(doc.trailer()), std::int64_t{changed.back().number} + 1);
    PdfDictionary trailer = update_trailer(doc);
    const std::uint64_t section_offset = out.size();
    if (doc.xref().newest_is_stream) {
        // `size` is one past the highest number in use, so the stream takes it as its own number
        // and writes /Size one higher: 13 gives object 13 and /Size 14.
        write_xref_stream(std::move(trailer), size, section_offset, std::move(entries), out);
    } else {
        write_xref_table(std::move(trailer), size, entries, out);
    }
    fmt::format_to(std::back_inserter(out), "startxref\n{}\n%%EOF\n", section_offset);
    return out;
}

// A catalog or form that is absent or cannot be read answers false.
bool document_is_signed(const PdfDocument& doc) {
    const auto catalog = catalog_dictionary(doc);
    if (!catalog) return false;
    const auto form = dict_get_resolved(doc, *catalog, "AcroForm");
    if (!form || !*form || !(*form)->dictionary()) return false;
    const PdfDictionary& acro_form = *(*form)->dictionary();

    if (const auto flags = dict_get_resolved(doc, acro_form, "SigFlags"); flags && *flags) {
        const auto value = object_as_integer(**flags);
        // The lowest bit of /SigFlags says that signatures exist, so 1 and 3 answer at once, while
        // 2 leaves the decision to the fields.
        if (value && (*value & 1) != 0) return true;
    }

    const auto fields = dict_get_resolved(doc, acro_form, "Fields");
    if (!fields || !*fields || !(*fields)->array()) return false;
    for (const PdfObject& element : *(*fields)->array()) {
        const auto field = resolve_object(doc, element);
        if (!field || !field->dictionary()) continue;
        const PdfObject* type = dict_get(*field->dictionary(), "FT");
        // A signature field without /V is only a place to sign and does not count.
        if (type && type->is_name("Sig") && dict_contains_key(*field->dictionary(), "V")) {
            return true;
        }
    }
    return false;
}

}  // namespace velkora::pdf
