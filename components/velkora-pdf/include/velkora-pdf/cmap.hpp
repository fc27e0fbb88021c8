#pragma once
// CMap reading: the text of a CMap program (the decoded data of a font's /ToUnicode stream)
// as a table from character codes to Unicode text.
//
// The reader never fails: what it cannot use it skips. It understands codespace ranges (read
// and not used), bfchar and bfrange blocks (string, array and glyph-name destinations), and
// cidchar and cidrange blocks (a CID becomes its decimal digits). Other keywords, among them
// notdef blocks and "usecmap", have no effect.
//
// A code's value is its bytes read big-endian, of which only the last four count; the table is
// keyed by that value alone, so <41> and <0041> are the same key. A later mapping of a value
// replaces an earlier one.
//
// One CMap makes at most kMaxCMapAssignments assignments holding at most kMaxCMapTextBytes of
// text (limits.hpp); mappings past either are dropped. A ParsedCMap is plain data owned by its
// holder; reading it from several threads at once is safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::pdf {

class ParsedCMap {
public:
    // The text of a code value (possibly empty), or none when the CMap does not map it.
    std::optional<std::string_view> text_for(std::uint32_t code) const;

    // The mappings in ascending order of code value.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::uint32_t code_at(std::size_t index) const { return entries_[index].code; }
    std::string_view text_at(std::size_t index) const;

    friend bool operator==(const ParsedCMap&, const ParsedCMap&) = default;

private:
    friend class CMapBuilder;
    struct Entry {
        std::uint32_t code;
        std::uint32_t offset;  // into texts_
        std::uint32_t length;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries_;  // sorted by code, one per code
    std::string texts_;
};

// Reads a whole CMap program.
ParsedCMap parse_cmap(std::string_view data);

// The bytes taken as UTF-16BE: paired big-endian (an odd last byte is the high byte of a last
// unit with low byte 0) and decoded, each unpaired surrogate becoming U+FFFD.
std::string utf16be_units(std::string_view bytes);

}  // namespace velkora::pdf
