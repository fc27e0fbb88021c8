// The rule of a split, the parts it cuts and the names of their files.

#include <fmt/format.h>

#include <algorithm>

#include "velkora/commands/command.hpp"
#include "velkora/pages/page_files.hpp"

namespace velkora {
namespace {

using Error = std::unexpected<std::string>;
using Part = std::vector<std::uint64_t>;

Error invalid_type(const Json& value, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", describe_json(value), expected));
}

// A page number or count, read as the command layer reads an integer argument.
std::expected<std::uint64_t, std::string> read_count(const Json& value) {
    auto read = read_argument(ArgType::Integer, &value);
    if (!read) return Error(std::move(read.error()));
    return std::get<std::uint64_t>(*read);
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> read_range(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a tuple of size 2");
    if (value.size() != 2) return Error(fmt::format("invalid length {}, expected a tuple of size 2", value.size()));
    auto from = read_count(value[0]);
    if (!from) return Error(std::move(from.error()));
    auto to = read_count(value[1]);
    if (!to) return Error(std::move(to.error()));
    return std::pair{*from, *to};
}

std::expected<SplitRule, std::string> read_ranges(const Json& value) {
    if (!value.contains("ranges")) return Error("missing field `ranges`");
    const Json& ranges = value.at("ranges");
    if (!ranges.is_array()) return invalid_type(ranges, "a sequence");
    SplitRule rule;
    rule.kind = SplitRule::Kind::Ranges;
    for (const Json& element : ranges) {
        auto range = read_range(element);
        if (!range) return Error(std::move(range.error()));
        rule.ranges.push_back(*range);
    }
    return rule;
}

Part page_run(std::uint64_t first, std::uint64_t end) {
    Part part;
    part.reserve(end - first);
    for (std::uint64_t page = first; page < end; ++page) part.push_back(page);
    return part;
}

}  // namespace

std::expected<SplitRule, std::string> read_split_rule(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum SplitRule");
    if (!value.contains("kind")) return Error("missing field `kind`");
    const Json& kind = value.at("kind");
    if (!kind.is_string()) return invalid_type(kind, "variant identifier");
    const std::string tag = kind.get<std::string>();
    if (tag == "ranges") return read_ranges(value);
    if (tag != "every") return Error(fmt::format("unknown variant `{}`, expected `every` or `ranges`", tag));
    if (!value.contains("size")) return Error("missing field `size`");
    auto size = read_count(value.at("size"));
    if (!size) return Error(std::move(size.error()));
    SplitRule rule;
    rule.size = *size;
    return rule;
}

std::expected<std::vector<Part>, AppError> split_parts(const SplitRule& rule, std::uint64_t page_count) {
    std::vector<Part> parts;
    if (rule.kind == SplitRule::Kind::Every) {
        if (rule.size == 0) return std::unexpected(AppError::of(ErrorKind::PartTooSmall));
        for (std::uint64_t first = 0; first < page_count; first += std::min(rule.size, page_count - first))
            parts.push_back(page_run(first, first + std::min(rule.size, page_count - first)));
    } else {
        for (const auto& [from, to] : rule.ranges) {
            const std::uint64_t first = from == 0 ? 0 : from - 1;
            const std::uint64_t end = std::min(to, page_count);
            if (first < end) parts.push_back(page_run(first, end));
        }
    }
    if (parts.empty()) return std::unexpected(AppError::of(ErrorKind::NoParts));
    return parts;
}

std::string part_label(const Part& part) {
    const std::uint64_t first = part.front() + 1;
    const std::uint64_t last = part.back() + 1;
    if (first == last) return fmt::format("стр. {}", first);
    return fmt::format("стр. {}\u2013{}", first, last);
}

std::string part_file_name(std::string_view base, std::string_view label, std::uint64_t counter) {
    if (counter < 2) return fmt::format("{} ({}).pdf", base, label);
    return fmt::format("{} ({}) {}.pdf", base, label, counter);
}

std::expected<void, AppError> check_part_base(std::string_view base) {
    if (base == "." || base == ".." || base.find('/') != std::string_view::npos ||
        base.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::of(ErrorKind::BadPartName, base));
    return {};
}

}  // namespace velkora
