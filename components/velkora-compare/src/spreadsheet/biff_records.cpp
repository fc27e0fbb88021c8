/*
 * Cuts an XLS workbook stream into records and reads typed fields from them. RecordReader checks
 * each header and length against the stream and gathers the continuations as further pieces;
 * RecordFields walks the pieces with one cursor, so a field may cross from one to the next. The
 * pieces are views, so the stream must outlive the records, and a Record must outlive its
 * RecordFields. A record cut short is an error, but a field cut short is just none, and the cursor
 * is not moved back.
 */
#include "biff_records.hpp"

#include <cstring>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "source_failure.hpp"
#include "xlsb_records.hpp"

namespace velkora::compare::spreadsheet::biff {
namespace {

constexpr std::uint16_t kContinue = 0x003C;

enum StringFlags : std::uint8_t { kWide = 0x01, kPhonetic = 0x04, kRich = 0x08 };

}  // namespace

std::unexpected<SourceReadError> damaged(std::string_view what) {
    return source_failure(SourceErrorKind::Damaged, fmt::format("книга XLS повреждена: {}", what));
}

// Callers first make sure that two bytes remain at this offset.
std::uint16_t RecordReader::u16_at(std::size_t at) const {
    return static_cast<std::uint16_t>(xlsb::little_endian(stream_.substr(at, 2)));
}

std::expected<std::string_view, SourceReadError> RecordReader::piece(std::uint16_t& type) {
    if (stream_.size() - at_ < 4) return damaged("запись обрывается");
    type = u16_at(at_);
    const std::size_t length = u16_at(at_ + 2);
    // Compares with what is left after the four header bytes: with 10 bytes remaining, a length of
    // 6 fits and 7 is an error.
    if (stream_.size() - at_ - 4 < length) return damaged("запись обрывается");
    const std::string_view body = stream_.substr(at_ + 4, length);
    at_ += 4 + length;
    return body;
}

std::expected<std::optional<Record>, SourceReadError> RecordReader::next() {
    if (at_ >= stream_.size()) return std::nullopt;
    Record record;
    VELKORA_TRY(auto first, piece(record.type));
    record.pieces.push_back(first);
    // One to three stray bytes after a record do not fail it; the next call reports them.
    while (at_ + 4 <= stream_.size() && u16_at(at_) == kContinue) {
        std::uint16_t ignored = 0;
        VELKORA_TRY(auto more, piece(ignored));
        record.pieces.push_back(more);
    }
    return record;
}

RecordFields::RecordFields(const Record& record, std::size_t at) : record_(record) { skip(at); }

// Moves the cursor as well as testing it. It loops because a continuation may be empty.
bool RecordFields::at_piece_end() {
    while (piece_ < record_.pieces.size() && at_ >= record_.pieces[piece_].size()) {
        ++piece_;
        at_ = 0;
    }
    return piece_ >= record_.pieces.size();
}

// On false the cursor is left at the record's end; skipping 0 bytes succeeds even there.
bool RecordFields::skip(std::size_t count) {
    while (count > 0) {
        if (at_piece_end()) return false;
        const std::size_t here = std::min(count, record_.pieces[piece_].size() - at_);
        at_ += here;
        count -= here;
    }
    return true;
}

// Goes byte by byte, so a number may be split: 34 ending one piece and 12 starting the next give
// 0x1234. At most 8 bytes fit the result.
std::optional<std::uint64_t> RecordFields::little_endian(std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
        if (at_piece_end()) return std::nullopt;
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(record_.pieces[piece_][at_++])) << (8 * k);
    }
    return value;
}

std::optional<std::uint8_t> RecordFields::u8() {
    return little_endian(1).transform([](std::uint64_t v) { return static_cast<std::uint8_t>(v); });
}
std::optional<std::uint16_t> RecordFields::u16() {
    return little_endian(2).transform([](std::uint64_t v) { return static_cast<std::uint16_t>(v); });
}
std::optional<std::uint32_t> RecordFields::u32() {
    return little_endian(4).transform([](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}
std::optional<double> RecordFields::f64() {
    return little_endian(8).transform([](std::uint64_t bits) {
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    });
}

// The characters of a string: where a piece ends before them, the next starts with new flags.
std::optional<std::string> RecordFields::characters(std::size_t count, bool wide) {
    std::string units;
    while (count > 0) {
        if (piece_ >= record_.pieces.size()) return std::nullopt;
        // This test must come before at_piece_end(), which would step into the next piece
        // unnoticed and let its flag byte pass for a character. With five characters due, the
        // piece "AB" followed by 01 43 00 44 00 45 00 gives two narrow characters, then three wide
        // ones.
        if (at_ >= record_.pieces[piece_].size()) {
            if (at_piece_end()) return std::nullopt;
            wide = (static_cast<std::uint8_t>(record_.pieces[piece_][at_++]) & kWide) != 0;
            continue;
        }
        const std::string_view piece = record_.pieces[piece_].substr(at_);
        const std::size_t width = wide ? 2 : 1;
        const std::size_t here = std::min(count, piece.size() / width);
        if (here == 0) return std::nullopt;  // half a character before the piece's end
        for (std::size_t i = 0; i < here; ++i) {
            units += piece[i * width];
            // A one-byte character is the low half of a UTF-16 unit, so a zero high byte completes
            // it.
            units += wide ? piece[i * width + 1] : '\0';
        }
        at_ += here * width;
        count -= here;
    }
    return xlsb::utf8_of_utf16le(units);
}

std::optional<std::string> RecordFields::string(bool byte_count) {
    const auto count = byte_count ? u8().transform([](std::uint8_t c) { return std::uint16_t{c}; }) : u16();
    const auto flags = u8();
    if (!count || !flags) return std::nullopt;
    return characters(*count, (*flags & kWide) != 0);
}

std::optional<std::string> RecordFields::rich_string() {
    const auto count = u16();
    const auto flags = u8();
    if (!count || !flags) return std::nullopt;
    // Both counts stand before the characters, though their data comes after, so they are read
    // first and in this order.
    const auto runs = (*flags & kRich) != 0 ? u16() : std::optional<std::uint16_t>(0);
    const auto phonetic = (*flags & kPhonetic) != 0 ? u32() : std::optional<std::uint32_t>(0);
    if (!runs || !phonetic) return std::nullopt;
    auto text = characters(*count, (*flags & kWide) != 0);
    // Runs take four bytes each and phonetic data is counted in bytes: 2 runs and 10 phonetic
    // bytes skip 18. Without this the next string of the table would be read from the wrong place.
    if (!text || !skip(4 * std::size_t{*runs}) || !skip(*phonetic)) return std::nullopt;
    return text;
}

}  // namespace velkora::compare::spreadsheet::biff
