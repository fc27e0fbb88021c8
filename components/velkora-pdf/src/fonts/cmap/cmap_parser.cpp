/*
 * Turns the bytes of a CMap program into a table from character code to UTF-8 text and answers
 * lookups in that table. A reader walks the tokens, and each block keyword it knows hands control
 * to an entry reader that feeds pairs of code and text to the builder. The builder gathers them in
 * reading order, then sorts them, drops overridden codes and packs the texts. CID blocks go into
 * the same table, with the CID written as decimal text. Lookups by code use binary search, so they
 * depend on the sorted order without duplicates that the builder leaves.
 */
#include <algorithm>
#include <charconv>
#include <limits>

#include "velkora-pdf/cmap.hpp"
#include "velkora-pdf/encodings.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/unicode.hpp"

namespace velkora::pdf {

// Collects mappings in reading order, then keeps the last one of each code. Appending first and
// sorting once keeps the table compact (twelve bytes and the text per code) and cheap to build.
class CMapBuilder {
public:
    // False once the assignment or text budget is used up; the mapping is then dropped.
    bool add(std::uint32_t code, std::string_view text) {
        // Tested before anything changes, so a refused mapping leaves the table as it was. The
        // count is of assignments, not of distinct codes: mapping one code twice uses up two.
        if (assignments_ >= kMaxCMapAssignments || result_.texts_.size() + text.size() > kMaxCMapTextBytes)
            return false;
        ++assignments_;
        // The entry records where its text will begin, so it has to be pushed before the text is
        // appended.
        result_.entries_.push_back(ParsedCMap::Entry{code, static_cast<std::uint32_t>(result_.texts_.size()),
                                                     static_cast<std::uint32_t>(text.size())});
        result_.texts_.append(text);
        return true;
    }

    // Leaves the codes strictly rising. For example, codes 5, 3, 5 with texts a, b, c sort to 3:b,
    // 5:a, 5:c; then 5:a is dropped, which leaves 3:b, 5:c and the packed texts "bc".
    ParsedCMap finish() && {
        auto& entries = result_.entries_;
        // The sort has to be stable: equal codes must stay in reading order, or the one kept below
        // could be an earlier one.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
        // Of equal codes the last in reading order wins.
        std::vector<ParsedCMap::Entry> kept;
        kept.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i + 1 == entries.size() || entries[i + 1].code != entries[i].code) kept.push_back(entries[i]);
        // Packed anew from the kept entries, so overridden texts take no room. Each old offset is
        // used to find the text before it is overwritten with the new one.
        std::string texts;
        for (auto& entry : kept) {
            const std::string_view text(result_.texts_.data() + entry.offset, entry.length);
            entry.offset = static_cast<std::uint32_t>(texts.size());
            texts.append(text);
        }
        entries = std::move(kept);
        result_.texts_ = std::move(texts);
        return std::move(result_);
    }

private:
    ParsedCMap result_;
    std::size_t assignments_ = 0;
};

namespace {

// Reads the bytes as a big-endian number. Of a longer string only the last four bytes count, and
// an empty one gives 0. The length is not kept, so <41> and <0041> both become 65 and are the same
// key.
std::uint32_t code_value(std::string_view bytes) {
    if (bytes.size() > 4) bytes.remove_prefix(bytes.size() - 4);
    std::uint32_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Pairs the bytes big-endian. An odd last byte becomes the high half of a unit whose low half is
// zero, so 00 41 42 gives 0x0041 and 0x4200.
std::vector<std::uint16_t> utf16_units_of(std::string_view bytes) {
    std::vector<std::uint16_t> units;
    units.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[i]);
        const auto low = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        units.push_back(static_cast<std::uint16_t>((high << 8) | low));
    }
    return units;
}

std::string decimal(std::int64_t value) {
    // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// cid + offset with the sum held at the largest int64 (offsets are below 65,536).
std::int64_t saturating_add(std::int64_t cid, std::uint32_t offset) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // Compared by subtraction, because adding first could overflow a signed integer.
    if (cid > max - static_cast<std::int64_t>(offset)) return max;
    return cid + static_cast<std::int64_t>(offset);
}

// Reads one CMap: the token loop and one reader per kind of block.
class CMapReader {
public:
    explicit CMapReader(std::string_view data) : cursor_(data) {}

    // Callable only on an expiring reader, since the table is moved out at the end. Outside
    // blocks, tokens other than the five opening keywords are passed over. That includes the count
    // before a block, which is not used: a block ends where its entries stop fitting.
    ParsedCMap read() && {
        while (true) {
            auto token = next_token(cursor_);
            if (!token) continue;
            if (token->kind == TokenKind::Eof) break;
            if (token->kind != TokenKind::Keyword) continue;
            const std::string& word = token->bytes;
            if (word == "begincodespacerange") read_block(&CMapReader::codespace_entry);
            else if (word == "beginbfchar") read_block(&CMapReader::bfchar_entry);
            else if (word == "beginbfrange") read_block(&CMapReader::bfrange_entry);
            else if (word == "begincidchar") read_block(&CMapReader::cidchar_entry);
            else if (word == "begincidrange") read_block(&CMapReader::cidrange_entry);
        }
        return std::move(builder_).finish();
    }

private:
    using EntryReader = bool (CMapReader::*)();

    // Entries until one does not fit; the token that did not fit has been consumed.
    void read_block(EntryReader entry) {
        // An entry reader returns true only after consuming tokens, and false at the end of the
        // data, so the loop comes to an end.
        while ((this->*entry)()) {
        }
    }

    // The next token when it is a string; none (the token consumed) otherwise.
    std::optional<std::string> next_string() {
        auto token = next_token(cursor_);
        if (!token || token->kind != TokenKind::String) return std::nullopt;
        return std::move(token->bytes);
    }

    // Both bounds are read and dropped: no codespace range reaches the table.
    bool codespace_entry() { return next_string() && next_string(); }

    bool bfchar_entry() {
        auto source = next_string();
        if (!source) return false;
        auto destination = next_token(cursor_);
        if (!destination) return false;
        std::string text;
        if (destination->kind == TokenKind::String) {
            text = utf16be_units(destination->bytes);
        } else if (destination->kind == TokenKind::Name) {
            // A name without a known character leaves the text empty, yet the code is still added,
            // so a lookup finds it with an empty text.
            if (auto c = glyph_name_to_unicode(destination->bytes)) detail::append_utf8(text, *c);
        } else {
            return false;
        }
        // The result is ignored: with the budget used up, the remaining pairs are still read to
        // the end of the block.
        builder_.add(code_value(*source), text);
        return true;
    }

    // Both bounds are inclusive. A string destination counts up, so <0010> <0012> <0041> maps 16,
    // 17 and 18 to A, B and C; an array gives each code its own text.
    bool bfrange_entry() {
        auto low_bytes = next_string();
        if (!low_bytes) return false;
        auto high_bytes = next_string();
        if (!high_bytes) return false;
        const std::uint32_t low = code_value(*low_bytes), high = code_value(*high_bytes);
        // A reversed or too wide range adds nothing but does not end the block. A span of 65,535
        // still passes, so one entry covers at most 65,536 codes.
        if (high < low || high - low >= 65536) {
            (void)next_token(cursor_);  // the destination, or only the "[" of an array
            return true;
        }
        auto destination = next_token(cursor_);
        if (!destination) return false;
        if (destination->kind == TokenKind::String) {
            auto units = utf16_units_of(destination->bytes);
            // The counter has 64 bits because a 32-bit one would wrap to 0 after a high of
            // 0xFFFFFFFF and never pass it.
            for (std::uint64_t code = low; code <= high; ++code) {
                if (!builder_.add(static_cast<std::uint32_t>(code), detail::utf16_to_utf8(units))) break;
                if (!units.empty()) ++units.back();  // wraps from FFFF to 0000
            }
            return true;
        }
        if (destination->kind == TokenKind::ArrayOpen) {
            read_range_array(low, high);
            return true;
        }
        return false;
    }

    // Strings up to "]" give the texts of low, low + 1, ...; strings past high are read and
    // dropped; other tokens use up no code. A lexer error ends the array.
    void read_range_array(std::uint32_t low, std::uint32_t high) {
        // Wider than the codes, so counting past a high of 0xFFFFFFFF cannot wrap round to low
        // codes.
        std::uint64_t code = low;
        while (true) {
            auto token = next_token(cursor_);
            if (!token || token->kind == TokenKind::ArrayClose || token->kind == TokenKind::Eof) return;
            if (token->kind != TokenKind::String) continue;
            if (code <= high) builder_.add(static_cast<std::uint32_t>(code), utf16be_units(token->bytes));
            ++code;
        }
    }

    std::optional<std::int64_t> next_integer() {
        auto token = next_token(cursor_);
        if (!token || token->kind != TokenKind::Integer) return std::nullopt;
        return token->integer;
    }

    // A CID of 120 is stored as the three characters "120" and read back by the same lookups as
    // Unicode text.
    bool cidchar_entry() {
        auto code = next_string();
        if (!code) return false;
        auto cid = next_integer();
        if (!cid) return false;
        builder_.add(code_value(*code), decimal(*cid));
        return true;
    }

    // Codes from low to high get consecutive CIDs: <20> <22> 100 gives codes 32, 33 and 34 the
    // texts 100, 101 and 102.
    bool cidrange_entry() {
        auto low_bytes = next_string();
        if (!low_bytes) return false;
        auto high_bytes = next_string();
        if (!high_bytes) return false;
        auto cid = next_integer();
        if (!cid) return false;
        const std::uint32_t low = code_value(*low_bytes), high = code_value(*high_bytes);
        // All three tokens are consumed by now, so skipping the range leaves the cursor at the
        // next entry.
        if (low > high || high - low >= 65536) return true;
        for (std::uint64_t code = low; code <= high; ++code)
            if (!builder_.add(static_cast<std::uint32_t>(code),
                              decimal(saturating_add(*cid, static_cast<std::uint32_t>(code - low)))))
                break;
        return true;
    }

    // The one read position that the token loop and the entry readers share; each goes on where
    // the last stopped.
    PdfCursor cursor_;
    CMapBuilder builder_;
};

}  // namespace

// None means that the code is not mapped, which differs from a mapped code with an empty text. The
// view points into this object's texts and must not outlive them.
std::optional<std::string_view> ParsedCMap::text_for(std::uint32_t code) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                                     [](const Entry& entry, std::uint32_t key) { return entry.code < key; });
    if (it == entries_.end() || it->code != code) return std::nullopt;
    return std::string_view(texts_).substr(it->offset, it->length);
}

// The index is not checked, so the caller keeps it below the number of entries. Texts come in
// order of code, not in reading order.
std::string_view ParsedCMap::text_at(std::size_t index) const {
    const Entry& entry = entries_[index];
    return std::string_view(texts_).substr(entry.offset, entry.length);
}

ParsedCMap parse_cmap(std::string_view data) { return CMapReader(data).read(); }

std::string utf16be_units(std::string_view bytes) { return detail::utf16_to_utf8(utf16_units_of(bytes)); }

}  // namespace velkora::pdf
