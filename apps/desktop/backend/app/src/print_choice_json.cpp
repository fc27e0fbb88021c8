/*
 * Reads the user's print choice from JSON into a PrintChoice, checking the type of each field it
 * takes. print_choice_from_json settles the destination first and then passes the object through
 * readers for ranges, page order, sheet and job options. The first wrong field ends the reading
 * with an InvalidArguments error, and the partly filled choice is dropped. Optional keys that are
 * absent leave the defaults of PrintChoice in place, except the sheet, which falls back to A4.
 */
#include "velkora-app/print_choice_json.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "velkora-expected/try.hpp"

namespace velkora {
namespace {

constexpr std::string_view kLine = "printChoice";

// The result converts to any std::expected with AppError, so readers of different value types can
// all return it directly.
std::unexpected<AppError> wrong(std::string_view key, std::string_view reason) {
    return std::unexpected(AppError::of(ErrorKind::InvalidArguments, key, kLine, reason));
}

// The key must be present: at() does not report a missing one through AppError, so callers test
// contains first.
std::expected<std::string, AppError> text_at(const Json& object, std::string_view key) {
    const Json& value = object.at(key);
    if (!value.is_string()) return wrong(key, "expected a string");
    return value.get<std::string>();
}

// Unlike text_at, this also covers a missing key, since read_sheet asks for its fields without
// testing for them.
std::expected<double, AppError> number_at(const Json& object, std::string_view key) {
    if (!object.contains(key) || !object.at(key).is_number()) return wrong(key, "expected a number");
    return object.at(key).get<double>();
}

// An absent key and null both give nullopt, while an empty array gives an empty list; the two stay
// distinct in the choice.
std::expected<std::optional<std::vector<PageRange>>, AppError> read_ranges(const Json& object) {
    if (!object.contains("ranges") || object.at("ranges").is_null()) return std::nullopt;
    const Json& ranges = object.at("ranges");
    if (!ranges.is_array()) return wrong("ranges", "expected an array of page pairs");
    std::vector<PageRange> out;
    for (const Json& pair : ranges) {
        // The size is tested before the elements are indexed. [[1, 3], [5, 5]] gives two ranges,
        // while [1, 3] fails because its first element is no array. Only the shape is judged here,
        // not which numbers make sense.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || !pair[1].is_number_integer())
            return wrong("ranges", "expected pairs of whole numbers");
        out.push_back({pair[0].get<std::int64_t>(), pair[1].get<std::int64_t>()});
    }
    return out;
}

// Writes straight into choice, and only for keys that are present. Null is not taken as absence
// here: a null "pageSet" or "reverse" is an error.
std::expected<void, AppError> read_page_order(const Json& object, PrintChoice& choice) {
    if (object.contains("pageSet")) {
        const Json& set = object.at("pageSet");
        const std::pair<std::string_view, PageSet> names[] = {
            {"all", PageSet::All}, {"odd", PageSet::Odd}, {"even", PageSet::Even}};
        // is_string comes first because get<std::string> on another type would throw; a value of
        // another type simply matches no name.
        const auto* named = std::ranges::find_if(
            names, [&set](const auto& name) { return set.is_string() && set.get<std::string>() == name.first; });
        if (named == std::end(names)) return wrong("pageSet", "expected \"all\", \"odd\" or \"even\"");
        choice.page_set = named->second;
    }
    if (object.contains("reverse")) {
        if (!object.at("reverse").is_boolean()) return wrong("reverse", "expected a boolean");
        choice.reverse = object.at("reverse").get<bool>();
    }
    return {};
}

// A missing sheet means A4 at 300 dpi, but a sheet that is given must be complete: all eight
// numbers are required and none is filled in from the default.
std::expected<PrintSheet, AppError> read_sheet(const Json& object) {
    if (!object.contains("sheet")) return a4_sheet(300.0);
    const Json& sheet = object.at("sheet");
    if (!sheet.is_object()) return wrong("sheet", "expected an object");
    PrintSheet out;
    // Pairs each JSON key with the address of its field in out, so one loop can check and store
    // them all. A new field of the sheet needs a row here to be read.
    const std::pair<std::string_view, double*> fields[] = {
        {"width", &out.width},
        {"height", &out.height},
        {"printableX", &out.printable_x},
        {"printableY", &out.printable_y},
        {"printableWidth", &out.printable_width},
        {"printableHeight", &out.printable_height},
        {"dpiX", &out.dpi_x},
        {"dpiY", &out.dpi_y},
    };
    for (const auto& [key, field] : fields) {
        VELKORA_TRY(auto number, number_at(sheet, key));
        *field = number;
    }
    return out;
}

std::expected<void, AppError> read_job_options(const Json& object, PrintChoice& choice) {
    if (object.contains("copies")) {
        // The value is compared as 64 bits before it is narrowed to 32. Otherwise 4294967297 would
        // wrap to 1 copy; 0, negative numbers and fractions are refused as well.
        if (!object.at("copies").is_number_unsigned() || object.at("copies").get<std::uint64_t>() == 0 ||
            object.at("copies").get<std::uint64_t>() > UINT32_MAX)
            return wrong("copies", "expected a whole number from 1");
        choice.copies = object.at("copies").get<std::uint32_t>();
    }
    if (object.contains("collate")) {
        if (!object.at("collate").is_boolean()) return wrong("collate", "expected a boolean");
        choice.collate = object.at("collate").get<bool>();
    }
    // Both fields are plain strings passed on as sent; the pointers lead into choice, so the loop
    // fills it directly.
    for (const auto& [key, field] : {std::pair{"sides", &choice.sides}, std::pair{"media", &choice.media}}) {
        if (!object.contains(key)) continue;
        VELKORA_TRY(auto text, text_at(object, key));
        *field = std::move(text);
    }
    if (object.contains("options")) {
        const Json& options = object.at("options");
        if (!options.is_object()) return wrong("options", "expected an object of strings");
        // One value that is no string rejects the whole object. Numbers have to be sent as text,
        // so {"tray": "2"} is accepted and {"tray": 2} is not.
        for (const auto& [name, value] : options.items()) {
            if (!value.is_string()) return wrong("options", "expected an object of strings");
            choice.printer_options.emplace_back(name, value.get<std::string>());
        }
    }
    return {};
}

}  // namespace

std::expected<std::optional<PrintChoice>, AppError> print_choice_from_json(const Json& value) {
    // Null is a valid input that means no choice was made, so it gives an empty optional and not
    // an error.
    if (value.is_null()) return std::nullopt;
    if (!value.is_object()) return wrong(kLine, "expected null or an object");
    PrintChoice choice;
    // The two are equal when both keys are present or both are missing, so this line demands
    // exactly one destination. Presence counts, not the value: a null "file" beside "printer" is
    // still refused.
    if (value.contains("printer") == value.contains("file")) return wrong(kLine, "expected \"printer\" or \"file\"");
    if (value.contains("printer")) {
        VELKORA_TRY(auto name, text_at(value, "printer"));
        choice.destination = PrintToPrinter{std::move(name)};
    } else {
        VELKORA_TRY(auto path, text_at(value, "file"));
        choice.destination = PrintToFile{std::move(path)};
    }
    VELKORA_TRY(auto ranges, read_ranges(value));
    choice.ranges = std::move(ranges);
    VELKORA_TRY_VOID(read_page_order(value, choice));
    VELKORA_TRY(auto sheet, read_sheet(value));
    choice.sheet = sheet;
    VELKORA_TRY_VOID(read_job_options(value, choice));
    return choice;
}

}  // namespace velkora
