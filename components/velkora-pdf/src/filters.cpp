#include "velkora-pdf/filters.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/limits.hpp"

#include "inflate.hpp"
#include "predictors.hpp"

namespace velkora::pdf {

namespace {

class Resolver {
public:
    explicit Resolver(const ValueResolver& resolve) : resolve_(resolve) {}
    PdfObject operator()(const PdfObject& value) const { return resolve_ ? resolve_(value) : value; }

private:
    const ValueResolver& resolve_;
};

std::expected<std::vector<std::string>, PdfError> filter_names(const PdfDictionary& dict, const Resolver& resolve) {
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
        return std::unexpected(PdfError::stream_decode(fmt::format("/Filter имеет тип {}", object_kind_name(filter))));
    }
    return names;
}

std::vector<std::optional<PdfDictionary>> filter_parameters(const PdfDictionary& dict, const Resolver& resolve) {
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
std::optional<std::int64_t> parameter(const PdfDictionary& params, std::string_view key, const Resolver& resolve) {
    const PdfObject* stored = params.find(key);
    return stored ? object_as_integer(resolve(*stored)) : std::nullopt;
}

// Colors, BitsPerComponent and Columns: the default when unusable, and at least 1.
std::uint64_t size_parameter(const PdfDictionary& params, std::string_view key, std::uint64_t fallback,
                             const Resolver& resolve) {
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

// The most bytes zlib makes of one input byte, with room for a stream's few last bytes.
constexpr std::size_t kMaxInflateRatio = 1032;
constexpr std::size_t kInflateSlack = 64 * 1024;

// What one decode holds of its thread's decode budget (decode_budget.hpp), when there is one:
// the room taken for the output being made, then the bytes of the output kept, which stay with
// the hold when the decode is done.
class DecodeRoom {
public:
    DecodeRoom() : hold_(DecodeHold::current()) {}
    bool budgeted() const { return hold_ != nullptr; }

    // Room for the output of one step, at most `bound` bytes, while its input is still held.
    void before_step(std::size_t bound) {
        if (hold_ == nullptr) return;
        hold_->take(bound);
        room_ = bound;
    }
    // The step's output holds `bytes`; its input is gone.
    void after_step(std::size_t bytes) {
        if (hold_ == nullptr) return;
        const std::size_t taken = kept_ + room_;
        if (bytes < taken) hold_->give_back(taken - bytes);
        else hold_->take(bytes - taken);
        kept_ = bytes;
        room_ = 0;
    }

private:
    DecodeHold* hold_;
    std::size_t kept_ = 0;
    std::size_t room_ = 0;
};

std::size_t inflate_bound(std::size_t input) {
    const std::size_t most = input > (kMaxDecodedStreamBytes - kInflateSlack) / kMaxInflateRatio
                                 ? kMaxDecodedStreamBytes
                                 : input * kMaxInflateRatio + kInflateSlack;
    return std::min(most, kMaxDecodedStreamBytes);
}

}  // namespace

std::expected<DecodedBytes, PdfError> decode_stream(const PdfDictionary& dict, std::string_view data,
                                                    const ValueResolver& resolve_value) {
    const Resolver resolve(resolve_value);
    VELKORA_TRY(const std::vector<std::string> filters, filter_names(dict, resolve));
    DecodeRoom room;
    if (filters.empty()) {
        room.before_step(data.size());
        DecodedBytes copy{std::string(data), false};
        room.after_step(copy.data.capacity());
        return copy;
    }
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
            room.before_step(input.size() * 4 + 8);  // "z" stands for four bytes
            VELKORA_TRY(DecodedBytes decoded, decode_ascii85(input));
            result.data = std::move(decoded.data);
            room.after_step(result.data.capacity());
            continue;
        }
        // Under a budget the output's whole room is taken at once, so that it never grows by
        // copying into a buffer twice its size.
        const std::size_t bound = inflate_bound(input.size());
        room.before_step(bound);
        VELKORA_TRY(DecodedBytes inflated,
                    detail::inflate_zlib_capped(input, kMaxDecodedStreamBytes, room.budgeted() ? bound : 0));
        result.truncated = result.truncated || inflated.truncated;
        result.data = std::move(inflated.data);
        room.after_step(result.data.capacity());
        if (i < parameters.size() && parameters[i]) {
            room.before_step(result.data.size());
            VELKORA_TRY(result.data,
                        detail::undo_predictor(std::move(result.data), predictor_params(*parameters[i], resolve)));
            room.after_step(result.data.capacity());
        }
    }
    return result;
}

}  // namespace velkora::pdf
