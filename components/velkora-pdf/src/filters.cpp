#include "velkora-pdf/filters.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "predictors.hpp"
#include "velkora-pdf/try.hpp"

namespace velkora::pdf {

namespace {

class Resolver {
public:
    explicit Resolver(const ValueResolver& resolve) : resolve_(resolve) {}
    PdfObject operator()(const PdfObject& value) const { return resolve_ ? resolve_(value) : value; }

private:
    const ValueResolver& resolve_;
};

std::expected<std::vector<std::string>, PdfError> filter_names(const PdfDictionary& dict,
                                                               const Resolver& resolve) {
    std::vector<std::string> names;
    const PdfObject* stored = dict.find("Filter");
    if (!stored) return names;
    const PdfObject filter = resolve(*stored);
    if (const std::string* name = filter.name()) {
        names.push_back(*name);
    } else if (const PdfArray* items = filter.array()) {
        for (const PdfObject& item : *items) {
            const PdfObject element = resolve(item);
            if (const std::string* element_name = element.name()) names.push_back(*element_name);
        }
    } else if (!filter.is_null()) {
        return std::unexpected(PdfError::stream_decode(
            fmt::format("/Filter имеет тип {}", object_kind_name(filter))));
    }
    return names;
}

std::vector<std::optional<PdfDictionary>> filter_parameters(const PdfDictionary& dict,
                                                            const Resolver& resolve) {
    std::vector<std::optional<PdfDictionary>> parameters;
    const PdfObject* stored = dict.find("DecodeParms");
    if (!stored) return parameters;
    PdfObject value = resolve(*stored);
    if (PdfDictionary* single = value.dictionary()) {
        parameters.emplace_back(std::move(*single));
    } else if (const PdfArray* items = value.array()) {
        for (const PdfObject& item : *items) {
            PdfObject element = resolve(item);
            if (PdfDictionary* d = element.dictionary()) {
                parameters.emplace_back(std::move(*d));
            } else if (PdfStream* s = element.stream()) {
                parameters.emplace_back(std::move(s->dict));
            } else {
                parameters.emplace_back(std::nullopt);
            }
        }
    }
    return parameters;
}

// A parameter by the integer rule through the resolver.
std::optional<std::int64_t> parameter(const PdfDictionary& params, std::string_view key,
                                      const Resolver& resolve) {
    const PdfObject* stored = params.find(key);
    return stored ? object_as_integer(resolve(*stored)) : std::nullopt;
}

// Colors, BitsPerComponent and Columns: the default when unusable, and at least 1.
std::uint64_t size_parameter(const PdfDictionary& params, std::string_view key,
                             std::uint64_t fallback, const Resolver& resolve) {
    const std::int64_t value = parameter(params, key, resolve).value_or(static_cast<std::int64_t>(fallback));
    return value < 2 ? 1 : static_cast<std::uint64_t>(value);
}

detail::PredictorParams predictor_params(const PdfDictionary& params, const Resolver& resolve) {
    return detail::PredictorParams{
        .predictor = parameter(params, "Predictor", resolve).value_or(1),
        .colors = size_parameter(params, "Colors", 1, resolve),
        .bits_per_component = size_parameter(params, "BitsPerComponent", 8, resolve),
        .columns = size_parameter(params, "Columns", 1, resolve),
    };
}

}  // namespace

std::expected<DecodedBytes, PdfError> decode_stream(const PdfDictionary& dict, std::string_view data,
                                                    const ValueResolver& resolve_value) {
    const Resolver resolve(resolve_value);
    VELKORA_TRY(const std::vector<std::string> filters, filter_names(dict, resolve));
    if (filters.empty()) return DecodedBytes{std::string(data), false};
    const auto parameters = filter_parameters(dict, resolve);

    DecodedBytes result;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string& name = filters[i];
        const bool ascii85 = name == "ASCII85Decode" || name == "A85";
        if (!ascii85 && name != "FlateDecode" && name != "Fl")
            return std::unexpected(PdfError::unsupported_filter(name));
        const std::string_view input = i == 0 ? data : std::string_view(result.data);
        // An empty stored stream is an empty stream, not a damaged one: writers emit such
        // streams for blank pages, and every reader shows the rest of the page.
        if (input.empty()) {
            result.data.clear();
            continue;
        }
        if (ascii85) {
            VELKORA_TRY(DecodedBytes decoded, decode_ascii85(input));
            result.data = std::move(decoded.data);
            continue;
        }
        VELKORA_TRY(DecodedBytes inflated, inflate_zlib(input));
        result.truncated = result.truncated || inflated.truncated;
        result.data = std::move(inflated.data);
        if (i < parameters.size() && parameters[i]) {
            VELKORA_TRY(result.data, detail::undo_predictor(std::move(result.data),
                                                            predictor_params(*parameters[i], resolve)));
        }
    }
    return result;
}

}  // namespace velkora::pdf
