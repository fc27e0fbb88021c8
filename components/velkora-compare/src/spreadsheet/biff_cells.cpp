#include "biff_cells.hpp"

#include <fmt/format.h>

#include <optional>

#include "source_failure.hpp"
#include "workbook.hpp"
#include "xlsb_records.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using Error = std::unexpected<SourceReadError>;
using xlsb::FieldReader;

enum RecordType : std::uint16_t {
    kFormula = 0x0006,
    kEndOfFile = 0x000A,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMultipleRk = 0x00BD,
    kCellFormat = 0x00E0,
    kBoolErr = 0x0205,
    kNumber = 0x0203,
    kFormulaString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kNumberFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBeginOfFile = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint8_t kWorksheet = 0;

std::unexpected<SourceReadError> damaged(std::string_view what) {
    return source_failure(SourceErrorKind::Damaged, fmt::format("книга XLS повреждена: {}", what));
}

// One record with the CONTINUE records that follow it.
struct Record {
    std::uint16_t type = 0;
    std::vector<std::string_view> pieces;  // the body, then each continuation
};

class RecordReader {
public:
    RecordReader(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}

    // The next record; none at the end of the stream. Error: a record cut short.
    std::expected<std::optional<Record>, SourceReadError> next() {
        if (at_ >= stream_.size()) return std::nullopt;
        Record record;
        auto first = piece(record.type);
        if (!first) return Error(std::move(first.error()));
        record.pieces.push_back(*first);
        while (at_ + 4 <= stream_.size() && type_at(at_) == kContinue) {
            std::uint16_t ignored = 0;
            auto more = piece(ignored);
            if (!more) return Error(std::move(more.error()));
            record.pieces.push_back(*more);
        }
        return record;
    }

private:
    std::uint16_t type_at(std::size_t at) const {
        return static_cast<std::uint16_t>(xlsb::little_endian(stream_.substr(at, 2)));
    }
    std::expected<std::string_view, SourceReadError> piece(std::uint16_t& type) {
        if (stream_.size() - at_ < 4) return damaged("запись обрывается");
        type = type_at(at_);
        const std::size_t length = type_at(at_ + 2);
        if (stream_.size() - at_ - 4 < length) return damaged("запись обрывается");
        const std::string_view body = stream_.substr(at_ + 4, length);
        at_ += 4 + length;
        return body;
    }

    std::string_view stream_;
    std::size_t at_;
};

// An XLUnicodeString (a count of u8 or u16, flags, the characters in one or two bytes each) from
// `at` of the record's body on, going on into its continuations, each of which starts with new
// flags.
std::optional<std::string> unicode_string(const Record& record, std::size_t at, bool byte_count) {
    FieldReader header(record.pieces[0].substr(std::min(at, record.pieces[0].size())));
    const auto count = byte_count ? std::optional<std::uint16_t>(header.u8()) : header.u16();
    const auto flags = header.u8();
    if (!count || !flags) return std::nullopt;
    std::size_t left = *count;
    bool wide = (*flags & 1) != 0;
    std::string units;
    std::string_view piece = record.pieces[0].substr(at + (byte_count ? 2 : 3));
    for (std::size_t next = 1;; ++next) {
        const std::size_t width = wide ? 2 : 1;
        const std::size_t here = std::min(left, piece.size() / width);
        for (std::size_t i = 0; i < here; ++i) {
            units += piece[i * width];
            units += wide ? piece[i * width + 1] : '\0';
        }
        left -= here;
        if (left == 0) return xlsb::utf8_of_utf16le(units);
        if (next >= record.pieces.size() || record.pieces[next].empty()) return std::nullopt;
        wide = (static_cast<std::uint8_t>(record.pieces[next][0]) & 1) != 0;
        piece = record.pieces[next].substr(1);
    }
}

struct SheetEntry {
    std::uint32_t offset = 0;
    std::string name;
};

// What the workbook's global records say: what each cell format makes of a number, and where
// each worksheet's records start.
struct Globals {
    CellStyles styles;
    std::vector<SheetEntry> sheets;
    bool biff8 = false;
};

std::expected<Globals, SourceReadError> read_globals(std::string_view stream) {
    Globals globals;
    CustomFormats custom;
    std::vector<std::uint64_t> cell_formats;
    RecordReader reader(stream, 0);
    for (bool first = true;; first = false) {
        auto record = reader.next();
        if (!record) return Error(std::move(record.error()));
        if (!*record || (*record)->type == kEndOfFile) break;
        FieldReader fields((*record)->pieces[0]);
        if (first) {
            const auto version = fields.u16();
            if ((*record)->type != kBeginOfFile || !version || *version != kBiff8) return globals;
            globals.biff8 = true;
        } else if ((*record)->type == kCellFormat) {
            fields.u16();
            if (const auto format = fields.u16()) cell_formats.push_back(*format);
        } else if ((*record)->type == kNumberFormat) {
            const auto id = fields.u16();
            auto code = unicode_string(**record, 2, false);
            if (id && code) custom[*id] = number_shown_by_code(*code);
        } else if ((*record)->type == kBoundSheet) {
            const auto offset = fields.u32();
            fields.u8();
            const auto type = fields.u8();
            auto name = unicode_string(**record, 6, true);
            if (!offset || !type || !name) return damaged("лист описан не полностью");
            if (*type == kWorksheet) globals.sheets.push_back({*offset, std::move(*name)});
        }
    }
    globals.styles = CellStyles::of(cell_formats, custom);
    return globals;
}

struct CellHead {
    std::uint16_t row = 0, column = 0, format = 0;
};

std::optional<CellHead> cell_head(FieldReader& fields) {
    const auto row = fields.u16();
    const auto column = fields.u16();
    const auto format = fields.u16();
    if (!row || !column || !format) return std::nullopt;
    return CellHead{*row, *column, *format};
}

SpreadsheetCell error_or_empty(std::uint8_t code) {
    if (const auto kind = binary_error_kind(code)) return ErrorCell{*kind};
    return EmptyCell{};
}

bool shows_truth(const Globals& globals, std::uint16_t format) {
    return format < globals.styles.shown.size() && globals.styles.shown[format] == NumberShown::Truth;
}

// The numbers of a NUMBER, RK or MULRK record whose format shows a truth value, as truth values.
void add_truth_numbers(const Record& record, const Globals& globals, std::vector<ValueCell>& cells) {
    FieldReader fields(record.pieces[0]);
    const auto row = fields.u16();
    const auto first = fields.u16();
    if (!row || !first) return;
    const auto add = [&](std::uint16_t column, std::uint16_t format, double value) {
        if (shows_truth(globals, format)) cells.push_back({*row, column, BooleanCell{value != 0.0}});
    };
    if (record.type != kMultipleRk) {
        const auto format = fields.u16();
        const auto value = record.type == kNumber ? fields.f64() : fields.u32().transform(xlsb::rk_number);
        if (format && value) add(*first, *format, *value);
        return;
    }
    const std::size_t count = record.pieces[0].size() >= 6 ? (record.pieces[0].size() - 6) / 6 : 0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto format = fields.u16();
        const auto rk = fields.u32();
        if (format && rk) add(static_cast<std::uint16_t>(*first + k), *format, xlsb::rk_number(*rk));
    }
}

// The cached result of a FORMULA record; none for a text, which the next STRING record holds.
std::optional<SpreadsheetCell> formula_result(const Record& record, const CellHead& head, const Globals& globals) {
    const std::string_view body = record.pieces[0];
    if (body.size() < 14) return EmptyCell{};
    FieldReader value(body.substr(6, 8));
    const bool special = static_cast<std::uint8_t>(body[12]) == 0xFF && static_cast<std::uint8_t>(body[13]) == 0xFF;
    if (!special) return globals.styles.number(head.format, *value.f64());
    const auto kind = static_cast<std::uint8_t>(body[6]);
    const auto payload = static_cast<std::uint8_t>(body[8]);
    switch (kind) {
        case 0: return std::nullopt;
        case 1: return BooleanCell{payload != 0};
        case 2: return error_or_empty(payload);
        default: return EmptyCell{};  // 3: the empty text
    }
}

std::expected<std::vector<ValueCell>, SourceReadError> sheet_cells(std::string_view stream, const SheetEntry& sheet,
                                                                   const Globals& globals) {
    std::vector<ValueCell> cells;
    RecordReader reader(stream, sheet.offset);
    std::optional<CellHead> awaiting_text;  // a formula whose text result comes next
    for (int depth = 0;;) {
        auto record = reader.next();
        if (!record) return Error(std::move(record.error()));
        if (!*record) return damaged(fmt::format("лист «{}» обрывается", sheet.name));
        const std::uint16_t type = (*record)->type;
        if (depth == 0 && type != kBeginOfFile) return damaged(fmt::format("лист «{}» не найден", sheet.name));
        if (type == kBeginOfFile) ++depth;
        if (type == kEndOfFile && --depth == 0) return cells;
        if (depth != 1) continue;
        FieldReader fields((*record)->pieces[0]);
        if (type == kFormula) {
            awaiting_text.reset();
            const auto head = cell_head(fields);
            if (!head) continue;
            if (auto result = formula_result(**record, *head, globals)) cells.push_back({head->row, head->column, *result});
            else awaiting_text = head;
        } else if (type == kFormulaString) {
            auto text = unicode_string(**record, 0, false);
            if (awaiting_text && text) cells.push_back({awaiting_text->row, awaiting_text->column, StringCell{*text}});
            awaiting_text.reset();
        } else if (type == kBoolErr) {
            const auto head = cell_head(fields);
            const auto value = fields.u8();
            const auto is_error = fields.u8();
            if (head && value && is_error)
                cells.push_back({head->row, head->column, *is_error != 0 ? error_or_empty(*value) : BooleanCell{*value != 0}});
        } else if (type != kSharedFormula && type != kArray && type != kTable) {
            awaiting_text.reset();
            if (type == kNumber || type == kRk || type == kMultipleRk) add_truth_numbers(**record, globals, cells);
        }
    }
}

}  // namespace

std::expected<SheetValueCells, SourceReadError> biff_value_cells(std::string_view stream) {
    auto globals = read_globals(stream);
    if (!globals) return Error(std::move(globals.error()));
    SheetValueCells out;
    if (!globals->biff8) return out;
    for (const SheetEntry& sheet : globals->sheets) {
        auto cells = sheet_cells(stream, sheet, *globals);
        if (!cells) return Error(std::move(cells.error()));
        out[sheet.name] = std::move(*cells);
    }
    return out;
}

}  // namespace velkora::compare::spreadsheet
