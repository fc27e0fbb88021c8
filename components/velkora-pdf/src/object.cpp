/*
 * Implements the PDF value model. A dictionary is a vector of entries that insert keeps sorted by
 * key and free of duplicates, so lookups can use binary search. An object holds one value of one
 * kind: the factories put it in, and the accessors return a pointer to it, or null when the kind
 * differs. Number conversions, kind names and a lossy UTF-8 conversion for raw bytes complete it.
 */
#include "velkora-pdf/object.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkora::pdf {

namespace {

// First entry whose key is not less than `key`, in unsigned byte order (std::string_view
// compares through char_traits<char>, which orders bytes as unsigned char).
template <class Entries>
auto lower_bound_key(Entries& entries, std::string_view key) {
    // Works only while the entries stay sorted in this same order. Entries is deduced as const or
    // not, so both find overloads share it.
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& entry, std::string_view k) { return std::string_view(entry.key()) < k; });
}

}  // namespace

PdfDictionary::PdfDictionary(const PdfDictionary&) = default;
PdfDictionary::PdfDictionary(PdfDictionary&&) noexcept = default;
PdfDictionary& PdfDictionary::operator=(const PdfDictionary&) = default;
PdfDictionary& PdfDictionary::operator=(PdfDictionary&&) noexcept = default;
PdfDictionary::~PdfDictionary() = default;

// The pointer leads into the entry vector, so a later insert or erase can leave it dangling.
const PdfObject* PdfDictionary::find(std::string_view key) const {
    auto it = lower_bound_key(entries_, key);
    return it != entries_.end() && it->key() == key ? &it->value : nullptr;
}

PdfObject* PdfDictionary::find(std::string_view key) {
    auto it = lower_bound_key(entries_, key);
    return it != entries_.end() && it->key() == key ? &it->value : nullptr;
}

// Returns the value that was replaced, or nullopt if the key is new. With keys A and C, inserting
// D appends, B lands before C, and C replaces its value in place.
std::optional<PdfObject> PdfDictionary::insert(std::string key, PdfObject value) {
    // Dictionaries are often written in key order already: append without a search then.
    if (entries_.empty() || std::string_view(entries_.back().key()) < std::string_view(key)) {
        entries_.emplace_back(std::move(key), std::move(value));
        return std::nullopt;
    }
    auto it = lower_bound_key(entries_, key);
    if (it != entries_.end() && it->key() == key) {
        PdfObject old = std::move(it->value);
        it->value = std::move(value);
        return old;
    }
    // Here `it` is the first entry with a greater key, so inserting before it keeps the order.
    entries_.emplace(it, std::move(key), std::move(value));
    return std::nullopt;
}

std::optional<PdfObject> PdfDictionary::erase(std::string_view key) {
    auto it = lower_bound_key(entries_, key);
    if (it == entries_.end() || it->key() != key) return std::nullopt;
    PdfObject old = std::move(it->value);
    entries_.erase(it);
    return old;
}

std::vector<PdfDictionary::Entry>::const_iterator PdfDictionary::begin() const { return entries_.begin(); }
std::vector<PdfDictionary::Entry>::const_iterator PdfDictionary::end() const { return entries_.end(); }
std::vector<PdfDictionary::Entry>::iterator PdfDictionary::begin() { return entries_.begin(); }
std::vector<PdfDictionary::Entry>::iterator PdfDictionary::end() { return entries_.end(); }

// Both sides are sorted, so the order in which keys were inserted does not affect the result.
bool operator==(const PdfDictionary& a, const PdfDictionary& b) { return a.entries_ == b.entries_; }

BoxedStream::BoxedStream(PdfStream stream) : stream_(std::make_unique<PdfStream>(std::move(stream))) {}
// Copies the stream itself, so the two boxes do not share one. `other` must hold a stream, as its
// pointer is dereferenced unchecked.
BoxedStream::BoxedStream(const BoxedStream& other) : stream_(std::make_unique<PdfStream>(*other.stream_)) {}
BoxedStream& BoxedStream::operator=(const BoxedStream& other) {
    // The new copy is complete before the old stream is released, so a copy that throws leaves
    // this box as it was.
    if (this != &other) stream_ = std::make_unique<PdfStream>(*other.stream_);
    return *this;
}
BoxedStream::~BoxedStream() = default;

bool operator==(const BoxedStream& a, const BoxedStream& b) { return *a.stream_ == *b.stream_; }

PdfObject PdfObject::make_boolean(bool value) { return PdfObject(std::in_place, value); }
PdfObject PdfObject::make_integer(std::int64_t value) { return PdfObject(std::in_place, value); }
PdfObject PdfObject::make_real(double value) { return PdfObject(std::in_place, value); }
// Strings and names both carry plain bytes; the wrapper type is what tells them apart in the
// accessors below.
PdfObject PdfObject::make_string(std::string bytes) { return PdfObject(std::in_place, PdfString{std::move(bytes)}); }
PdfObject PdfObject::make_name(std::string bytes) { return PdfObject(std::in_place, PdfName{std::move(bytes)}); }
PdfObject PdfObject::make_array(PdfArray items) { return PdfObject(std::in_place, std::move(items)); }
PdfObject PdfObject::make_dictionary(PdfDictionary dict) { return PdfObject(std::in_place, std::move(dict)); }
PdfObject PdfObject::make_stream(PdfStream stream) { return PdfObject(std::in_place, BoxedStream(std::move(stream))); }
PdfObject PdfObject::make_reference(ObjectId id) { return PdfObject(std::in_place, id); }

// Null for any other kind, names included. The pointer leads into this object and does not own the
// bytes.
const std::string* PdfObject::string() const {
    const auto* s = std::get_if<PdfString>(&value_);
    return s ? &s->bytes : nullptr;
}
std::string* PdfObject::string_bytes() {
    auto* s = std::get_if<PdfString>(&value_);
    return s ? &s->bytes : nullptr;
}
const std::string* PdfObject::name() const {
    const auto* n = std::get_if<PdfName>(&value_);
    return n ? &n->bytes : nullptr;
}
const PdfStream* PdfObject::stream() const {
    const auto* s = std::get_if<BoxedStream>(&value_);
    return s ? &s->get() : nullptr;
}
PdfStream* PdfObject::stream() {
    auto* s = std::get_if<BoxedStream>(&value_);
    return s ? &s->get() : nullptr;
}
bool PdfObject::is_name(std::string_view bytes) const {
    const std::string* n = name();
    return n && *n == bytes;
}

// Looks only at the stored value: an indirect reference is not followed and yields null, as does a
// missing key.
const std::string* dict_get_name(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    return value ? value->name() : nullptr;
}

std::optional<std::int64_t> dict_get_integer(const PdfDictionary& dict, std::string_view key) {
    const PdfObject* value = dict.find(key);
    return value ? object_as_integer(*value) : std::nullopt;
}

// Integers beyond 2^53 may be rounded, such as 9007199254740993 to 9007199254740992.
std::optional<double> object_as_number(const PdfObject& value) {
    if (const double* r = value.real()) return *r;
    if (const std::int64_t* i = value.integer()) return static_cast<double>(*i);
    return std::nullopt;
}

// Accepts a real with no fractional part: 90.0 gives 90, 90.5 gives nullopt. Whole reals out of
// range are clamped, so 1e19 gives 9223372036854775807.
std::optional<std::int64_t> object_as_integer(const PdfObject& value) {
    if (const std::int64_t* i = value.integer()) return *i;
    const double* r = value.real();
    // NaN and the infinities fail this test: their fractional part is not zero.
    if (!r || *r - std::trunc(*r) != 0.0) return std::nullopt;
    // 2^63 is exact as a double, while the int64 maximum is not, hence `>=` here but `<` below:
    // -2^63 itself fits. Casting an out-of-range double is undefined, so both tests must come
    // before the cast.
    constexpr double two_to_63 = 9223372036854775808.0;
    if (*r >= two_to_63) return std::numeric_limits<std::int64_t>::max();
    if (*r < -two_to_63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*r);
}

std::string_view object_kind_name(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Null: return "null";
        case ObjectKind::Boolean: return "логическое";
        case ObjectKind::Integer: return "целое";
        case ObjectKind::Real: return "число";
        case ObjectKind::String: return "строка";
        case ObjectKind::Name: return "имя";
        case ObjectKind::Array: return "массив";
        case ObjectKind::Dictionary: return "словарь";
        case ObjectKind::Stream: return "поток";
        case ObjectKind::Reference: return "ссылка";
    }
    return "null";
}

namespace {

// The length is at least 1 even when invalid, so a caller that adds it moves forward.
struct Utf8Step {
    std::size_t length;  // bytes taken
    bool valid;
};

// The UTF-8 sequence at bytes[i]: a valid one whole, or else its longest prefix that could
// still begin a valid sequence (at least one byte), which is replaced as one unit.
Utf8Step utf8_step(std::string_view bytes, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    // k counts the bytes accepted so far. E2 82 41 stops at k = 2 and is invalid with length 2, so
    // 41 is read afresh; ED A0 80 stops at 1. Input that ends early is invalid in the same way.
    std::size_t k = 1;
    for (; k < length && i + k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
    }
    return {k, k == length};
}

}  // namespace

// The output is valid UTF-8 whatever comes in: valid sequences pass unchanged and a broken one
// becomes U+FFFD. For example, 41 FF 42 gives 41 EF BF BD 42.
std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A run of ASCII, most of what names and texts hold, at once.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
        out.append(bytes.substr(i, ascii - i));
        // The end must be tested before utf8_step, which reads bytes[i] without a bounds check.
        if ((i = ascii) == bytes.size()) break;
        const Utf8Step step = utf8_step(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += step.length;
    }
    return out;
}

}  // namespace velkora::pdf
