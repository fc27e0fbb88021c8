// Reading the CoreML provider's options from their JSON text.

#include <array>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ostrel-ocr-core/core/inference/session_settings.hpp"

namespace ostrel::ocr {
namespace {

using nlohmann::json;

// A SAX pass that refuses a key given twice in one object (the DOM reader keeps the last).
class DuplicateKeyCheck final : public nlohmann::json_sax<json> {
public:
    // Both callbacks that return false, `key` and `parse_error`, fill this text first, and
    // `parse_coreml_config` puts it into the config error.
    std::string error;

    // Returning false from a SAX callback stops the parse, so values that cannot be a reason for
    // refusal just return true.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Opens a set for the object that begins here. `end_object` drops it again, so a name may
    // recur in a nested or later object: `{"a":{"a":1}}` passes, while `{"a":1,"a":2}` stops at
    // the second key.
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        // `insert` reports false in `second` when the set already holds the name. `back()` is
        // valid because a key arrives after the `start_object` of its own object.
        if (keys_.back().insert(name).second) return true;
        error = fmt::format("duplicate field `{}`", name);
        return false;
    }
    bool end_object() override {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    // A stack with one set per object still open, the innermost last.
    std::vector<std::set<std::string>> keys_;
};

// Returns the enumerator whose value equals the position of the matching name, so the order of
// `names` must follow the values of `Enum`. A match at position 1 gives `static_cast<Enum>(1)`.
template <typename Enum, std::size_t N>
std::expected<Enum, OcrError> read_enum(const json& value, const char* field, const std::array<const char*, N>& names) {
    // Stays empty for other JSON shapes, such as a number or an object with two keys, so they all
    // end in the same error below.
    std::string name;
    if (value.is_string()) name = value.get<std::string>();
    // {"Name": null} stands for "Name".
    else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) name = value.begin().key();
    // The comparison is exact and case-sensitive: "all" does not match "All".
    for (std::size_t i = 0; i < N; ++i)
        if (!name.empty() && name == names[i]) return static_cast<Enum>(i);
    return std::unexpected(
        OcrError::config(fmt::format("invalid value for `{}`: expected one of {}", field, fmt::join(names, ", "))));
}

// Converts nothing: 0, 1 and "true" are refused.
std::expected<bool, OcrError> read_bool(const json& value, const char* field) {
    if (value.is_boolean()) return value.get<bool>();
    return std::unexpected(OcrError::config(fmt::format("invalid value for `{}`: expected true or false", field)));
}

std::expected<std::string, OcrError> read_string(const json& value, const char* field) {
    if (value.is_string()) return value.get<std::string>();
    return std::unexpected(OcrError::config(fmt::format("invalid value for `{}`: expected a string", field)));
}

// A name's position here is its field number, which both the switch in `set_field` and the array
// form of the config rely on. Reorder or extend this list and the switch together.
constexpr std::array<const char*, 7> field_names = {"compute_units",
                                                    "model_format",
                                                    "static_input_shapes",
                                                    "specialization_strategy",
                                                    "allow_low_precision_accumulation_on_gpu",
                                                    "profile_compute_plan",
                                                    "model_cache_dir"};

// Sets field number `index` from a value that is not null.
std::optional<OcrError> set_field(OrtCoreMLConfig& config, std::size_t index, const json& value) {
    using C = OrtCoreMLConfig;
    // `index` is not checked here; the callers loop below `field_names.size()`.
    const char* field = field_names[index];
    // Turns a read result into an optional error. The slot is written on success alone, so a
    // refused value leaves the field as it was.
    auto store = [](auto& slot, auto read) -> std::optional<OcrError> {
        if (!read) return std::optional<OcrError>(std::move(read.error()));
        slot = *read;
        return std::nullopt;
    };
    switch (index) {
        case 0:
            return store(config.compute_units,
                         read_enum<C::ComputeUnits>(value, field,
                                                    std::array{"All", "CPUAndGPU", "CPUAndNeuralEngine", "CPUOnly"}));
        case 1:
            return store(config.model_format,
                         read_enum<C::ModelFormat>(value, field, std::array{"MLProgram", "NeuralNetwork"}));
        case 2: return store(config.static_input_shapes, read_bool(value, field));
        case 3:
            return store(config.specialization_strategy,
                         read_enum<C::SpecializationStrategy>(value, field, std::array{"Default", "FastPrediction"}));
        case 4: return store(config.allow_low_precision_accumulation_on_gpu, read_bool(value, field));
        case 5: return store(config.profile_compute_plan, read_bool(value, field));
        // Number 6 lands here. A name added to `field_names` without its own case would also be
        // stored as the cache directory.
        default: return store(config.model_cache_dir, read_string(value, field));
    }
}

}  // namespace

// Takes either an object keyed by `field_names` or an array in that order. An absent or null field
// keeps the default of `OrtCoreMLConfig`, and keys outside the list are ignored.
std::expected<OrtCoreMLConfig, OcrError> parse_coreml_config(std::string_view text) {
    // The text is read twice because duplicates can no longer be seen in the finished DOM value.
    DuplicateKeyCheck check;
    if (!json::sax_parse(text, &check)) return std::unexpected(OcrError::config(check.error));
    // With `false` as the third argument a failure yields a discarded value instead of an
    // exception.
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(OcrError::config("invalid JSON"));

    OrtCoreMLConfig config;
    if (value.is_array()) {
        // The array form has to spell out all positions, with null for those left alone:
        // `[null,"MLProgram",null,null,null,null,null]` sets just the model format.
        if (value.size() != field_names.size())
            return std::unexpected(
                OcrError::config(fmt::format("invalid length {}, expected an array of 7 values", value.size())));
        for (std::size_t i = 0; i < field_names.size(); ++i)
            if (!value[i].is_null())
                if (auto error = set_field(config, i, value[i])) return std::unexpected(std::move(*error));
        return config;
    }
    if (!value.is_object()) return std::unexpected(OcrError::config("expected an object or an array of 7 values"));
    // Fields are visited in list order, not text order, so of several invalid values the error
    // names the one listed first.
    for (std::size_t i = 0; i < field_names.size(); ++i) {
        auto it = value.find(field_names[i]);
        if (it != value.end() && !it->is_null())
            if (auto error = set_field(config, i, *it)) return std::unexpected(std::move(*error));
    }
    return config;
}

}  // namespace ostrel::ocr
