#include "velkora-pdf/xref.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/filters.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/parser.hpp"

namespace velkora::pdf {

namespace {

using Entries = std::unordered_map<std::uint32_t, XrefEntry>;

constexpr std::string_view kStartxref = "startxref";

std::unexpected<PdfError> bad_xref(std::string text) { return std::unexpected(PdfError::bad_xref(std::move(text))); }

std::uint32_t clamp_u32(std::uint64_t value) {
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

// The offset after the last "startxref": first looked for within the tail window, then in the
// whole file, from the end each time.
std::expected<std::uint64_t, PdfError> find_startxref(std::string_view bytes) {
    const std::size_t tail_start = bytes.size() > kStartxrefTailWindow ? bytes.size() - kStartxrefTailWindow : 0;
    std::size_t found = bytes.substr(tail_start).rfind(kStartxref);
    if (found != std::string_view::npos) {
        found += tail_start;
    } else {
        found = bytes.rfind(kStartxref);
    }
    if (found == std::string_view::npos) return std::unexpected(PdfError::no_startxref());
    PdfCursor cursor(bytes, found + kStartxref.size());
    auto token = next_token(cursor);
    if (!token || token->kind != TokenKind::Integer || token->integer < 0)
        return std::unexpected(PdfError::no_startxref());
    return static_cast<std::uint64_t>(token->integer);
}

struct TableLine {
    bool ends_subsection = false;  // "trailer" came where an offset should be
    std::optional<XrefEntry> entry;
};

// One "offset generation type" line of a classic table.
std::expected<TableLine, PdfError> read_table_line(PdfCursor& cursor, std::uint64_t number) {
    const std::uint64_t before = cursor.position;
    VELKORA_TRY(PdfToken offset, next_token(cursor));
    if (offset.is_keyword("trailer")) {
        cursor.position = before;
        return TableLine{true, std::nullopt};
    }
    if (offset.kind != TokenKind::Integer)
        return bad_xref(fmt::format("запись {}: ожидалось смещение, найдено: {}", number, token_kind_words(offset)));
    VELKORA_TRY(PdfToken generation, next_token(cursor));
    if (generation.kind != TokenKind::Integer)
        return bad_xref(
            fmt::format("запись {}: ожидалось поколение, найдено: {}", number, token_kind_words(generation)));
    VELKORA_TRY(PdfToken type, next_token(cursor));
    if (type.kind != TokenKind::Keyword)
        return bad_xref(fmt::format("запись {}: ожидалось n или f, найдено: {}", number, token_kind_words(type)));
    if (type.is_keyword("f")) return TableLine{false, XrefFree{}};
    if (type.is_keyword("n") && offset.integer >= 0) {
        const std::uint16_t gen = clamp_generation(
            static_cast<std::uint64_t>(std::max<std::int64_t>(generation.integer, 0)));
        return TableLine{false, XrefInFile{static_cast<std::uint64_t>(offset.integer), gen}};
    }
    return TableLine{};  // another type: no entry, no error
}

// A classic table from just after "xref" up to and including its trailer dictionary. The numbers
// it enters as free are added to `freed`.
std::expected<PdfDictionary, PdfError> read_classic_section(PdfCursor& cursor, Entries& entries,
                                                            std::vector<std::uint32_t>& freed) {
    while (true) {
        VELKORA_TRY(PdfToken token, next_token(cursor));
        if (token.is_keyword("trailer")) {
            VELKORA_TRY(PdfObject trailer, parse_next_object(cursor));
            if (PdfDictionary* dict = trailer.dictionary()) return std::move(*dict);
            return bad_xref(fmt::format("после trailer ожидался словарь, найдено {}", object_kind_name(trailer)));
        }
        if (token.kind != TokenKind::Integer || token.integer < 0)
            return bad_xref(fmt::format("неожиданная лексема в таблице ссылок: {}", token_kind_words(token)));
        const auto first = static_cast<std::uint64_t>(token.integer);
        VELKORA_TRY(PdfToken count, next_token(cursor));
        if (count.kind != TokenKind::Integer || count.integer < 0)
            return bad_xref(fmt::format("ожидалось число записей, найдено: {}", token_kind_words(count)));
        for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(count.integer); ++k) {
            VELKORA_TRY(const TableLine line, read_table_line(cursor, first + k));
            if (line.ends_subsection) break;
            if (!line.entry) continue;
            const std::uint32_t number = clamp_u32(first + k);
            if (entries.try_emplace(number, *line.entry).second && std::holds_alternative<XrefFree>(*line.entry))
                freed.push_back(number);
        }
    }
}

// Big-endian unsigned integer of `width` bytes (at most 8).
std::uint64_t read_field(std::string_view row, std::size_t at, std::uint64_t width) {
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(row[at + i]);
    return value;
}

std::string list_text(const std::vector<std::uint64_t>& values) { return fmt::format("[{}]", fmt::join(values, ", ")); }

// The (first, count) pairs of /Index, or (0, /Size) without one.
std::vector<std::int64_t> index_pairs(const PdfDictionary& dict) {
    std::vector<std::int64_t> index;
    if (const PdfObject* stored = dict.find("Index"); stored && stored->array()) {
        for (const PdfObject& item : *stored->array()) index.push_back(object_as_integer(item).value_or(0));
    } else {
        index = {0, std::max<std::int64_t>(dict_get_integer(dict, "Size").value_or(0), 0)};
    }
    return index;
}

// Entries of a cross-reference stream. A number in `overridable` (the free entries of the
// classic table that names this stream by /XRefStm) takes the stream's entry in place of the
// free one, once.
void read_stream_rows(std::string_view rows, const std::vector<std::uint64_t>& widths,
                      const std::vector<std::int64_t>& index, Entries& entries,
                      std::unordered_set<std::uint32_t>& overridable) {
    auto put = [&](std::uint32_t number, XrefEntry entry) {
        if (overridable.erase(number) > 0) {
            entries.insert_or_assign(number, entry);
        } else {
            entries.try_emplace(number, entry);
        }
    };
    std::uint64_t row_size = 0;
    for (std::uint64_t w : widths) row_size += w;
    const std::uint64_t w0 = widths[0], w1 = widths[1], w2 = widths[2];
    std::size_t at = 0;
    for (std::size_t p = 0; p + 1 < index.size(); p += 2) {
        const std::int64_t first = index[p], count = index[p + 1];
        if (first < 0 || count < 0) return;
        for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
            if (row_size > rows.size() - at) return;  // rows past the data are ignored
            const std::uint64_t type = w0 == 0 ? 1 : read_field(rows, at, w0);
            const std::uint64_t second = read_field(rows, at + w0, w1);
            const std::uint64_t third = read_field(rows, at + w0 + w1, w2);
            at += row_size;
            const std::uint32_t number = clamp_u32(static_cast<std::uint64_t>(first) + i);
            if (type == 0) {
                put(number, XrefFree{});
            } else if (type == 1) {
                put(number, XrefInFile{second, clamp_generation(third)});
            } else if (type == 2) {
                put(number, XrefInObjectStream{clamp_u32(second), clamp_u32(third)});
            }
        }
    }
}

// A cross-reference stream at `offset`; its trailer is its whole stream dictionary.
std::expected<PdfDictionary, PdfError> read_stream_section(std::string_view bytes, std::uint64_t offset,
                                                           Entries& entries,
                                                           std::unordered_set<std::uint32_t>& overridable) {
    PdfCursor cursor(bytes, offset);
    auto parsed = parse_indirect_object(cursor, {});
    if (!parsed)
        return bad_xref(fmt::format("поток ссылок на смещении {}: {}", offset, pdf_error_to_string(parsed.error())));
    const PdfStream* stream = parsed->object.stream();
    if (!stream) return bad_xref(fmt::format("на смещении {} нет ни таблицы, ни потока ссылок", offset));
    const PdfDictionary& dict = stream->dict;
    const std::string* type = dict_get_name(dict, "Type");
    if (!type || *type != "XRef")
        return bad_xref(fmt::format("объект на смещении {} не является потоком ссылок", offset));
    auto decoded = decode_stream(dict, stream->data, {});
    if (!decoded)
        return bad_xref(fmt::format("поток ссылок не распаковывается: {}", pdf_error_to_string(decoded.error())));
    const PdfObject* w = dict.find("W");
    if (!w || !w->array()) return bad_xref("в потоке ссылок нет /W");
    const std::vector<std::uint64_t> widths = read_integer_array(*w->array());
    if (widths.size() < 3 || std::ranges::any_of(widths, [](auto v) { return v > kMaxXrefFieldWidth; }))
        return bad_xref(fmt::format("недопустимый /W {}", list_text(widths)));
    if (std::ranges::all_of(widths, [](auto v) { return v == 0; })) return bad_xref("нулевая ширина записи /W");
    read_stream_rows(decoded->data, widths, index_pairs(dict), entries, overridable);
    return dict;
}

// /Prev or /XRefStm when usable: a non-negative whole number.
std::optional<std::uint64_t> section_link(const PdfDictionary& trailer, std::string_view key) {
    const auto value = dict_get_integer(trailer, key);
    if (!value || *value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

}  // namespace

std::vector<std::uint64_t> read_integer_array(const PdfArray& items) {
    std::vector<std::uint64_t> values;
    values.reserve(items.size());
    for (const PdfObject& item : items) {
        const auto value = object_as_integer(item);
        values.push_back(value && *value > 0 ? static_cast<std::uint64_t>(*value) : 0);
    }
    return values;
}

std::expected<XrefTable, PdfError> load_xref(std::string_view bytes) {
    XrefTable table;
    VELKORA_TRY(table.startxref, find_startxref(bytes));

    // Depth first, last in first out: a section's /XRefStm is read before its /Prev.
    //
    // In a hybrid file the classic table lists the objects packed into object streams as free,
    // and its /XRefStm stream says where they are. Such a free entry of the table must not hide
    // the stream's entry, or the objects would be lost, so the table's free numbers travel with
    // the pending /XRefStm and only its rows may replace them. In-use entries of the table still
    // win, and free entries still hide the older sections.
    struct Pending {
        std::uint64_t offset = 0;
        std::unordered_set<std::uint32_t> overridable;
    };
    std::vector<Pending> pending{Pending{table.startxref, {}}};
    std::unordered_set<std::uint64_t> visited;
    while (!pending.empty()) {
        Pending section = std::move(pending.back());
        pending.pop_back();
        const std::uint64_t offset = section.offset;
        if (!visited.insert(offset).second) continue;
        if (visited.size() > kMaxXrefSections) return bad_xref("слишком длинная цепочка /Prev");
        if (offset >= bytes.size())
            return bad_xref(fmt::format("смещение {} за концом файла ({} байт)", offset, bytes.size()));

        PdfCursor cursor(bytes, offset);
        skip_whitespace_and_comments(cursor);
        const bool is_table = cursor.rest().starts_with("xref");
        PdfDictionary section_trailer;
        std::vector<std::uint32_t> freed;
        if (is_table) {
            cursor.position += 4;
            VELKORA_TRY(section_trailer, read_classic_section(cursor, table.entries, freed));
        } else {
            VELKORA_TRY(section_trailer, read_stream_section(bytes, offset, table.entries, section.overridable));
        }

        for (const auto& entry : section_trailer)
            if (!table.trailer.contains(entry.key())) table.trailer.insert(entry.key(), entry.value);
        if (offset == table.startxref) table.newest_is_stream = !is_table;
        if (auto prev = section_link(section_trailer, "Prev")) pending.push_back(Pending{*prev, {}});
        if (auto stream = section_link(section_trailer, "XRefStm"))
            pending.push_back(Pending{*stream, {freed.begin(), freed.end()}});
    }
    if (!table.trailer.contains("Root")) return bad_xref("в трейлере нет /Root");
    return table;
}

}  // namespace velkora::pdf
