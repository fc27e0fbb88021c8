#pragma once
// PDF values: the object model every PDF operation works on.
//
// A PdfObject is an owned tree: an array owns its elements, a dictionary its values, a stream its
// dictionary and bytes. Copying a value copies the whole tree; nothing is shared between values.
// A Reference is only a number pair; following it is the document's job.
//
// Byte strings (string values, names, stream data) are held in std::string as raw bytes with no
// character set implied. Names keep their bytes exactly as decoded from the file, so two names
// that differ in any byte are different keys; to_utf8_lossy() makes display text of them.
//
// Values are plain data: not synchronised, safe to read from several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velkora-pdf/object_id.hpp"

namespace velkora::pdf {

class PdfObject;
struct PdfStream;

// The kinds of value, in the order of the variants of PdfObject.
enum class ObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    String,
    Name,
    Array,
    Dictionary,
    Stream,
    Reference,
};

using PdfArray = std::vector<PdfObject>;

// A map from key bytes (a name without its slash) to a value, kept sorted by key in plain
// unsigned byte order (a key that is a prefix of another sorts first). Iteration follows that
// order. Keys are unique: inserting a present key replaces its value. Lookups compare bytes
// exactly.
class PdfDictionary {
public:
    class Entry;

    PdfDictionary() = default;
    PdfDictionary(const PdfDictionary&);
    PdfDictionary(PdfDictionary&&) noexcept;
    PdfDictionary& operator=(const PdfDictionary&);
    PdfDictionary& operator=(PdfDictionary&&) noexcept;
    ~PdfDictionary();

    // The value under `key`, borrowed; nullptr when absent.
    const PdfObject* find(std::string_view key) const;
    PdfObject* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Inserts or replaces; hands back the value that was replaced, if any.
    std::optional<PdfObject> insert(std::string key, PdfObject value);
    // Removes the entry and hands back its value, or none when absent.
    std::optional<PdfObject> erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;

    // Entries in key order. Values may be changed in place through the non-const iterators; keys
    // cannot be.
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();

    friend bool operator==(const PdfDictionary& a, const PdfDictionary& b);

private:
    std::vector<Entry> entries_;
};

// A stream: its dictionary and its bytes as stored in the file between "stream" and
// "endstream", still encoded by its filters (decode_stream() in filters.hpp decodes them).
struct PdfStream {
    PdfDictionary dict;
    std::string data;

    friend bool operator==(const PdfStream&, const PdfStream&) = default;
};

// Payload types that keep strings and names apart inside PdfObject.
struct PdfString {
    std::string bytes;
    friend bool operator==(const PdfString&, const PdfString&) = default;
};
struct PdfName {
    std::string bytes;
    friend bool operator==(const PdfName&, const PdfName&) = default;
};

// Holds a stream through an owning pointer so that PdfObject stays small; copies deeply.
class BoxedStream {
public:
    explicit BoxedStream(PdfStream stream);
    BoxedStream(const BoxedStream& other);
    BoxedStream(BoxedStream&&) noexcept = default;
    BoxedStream& operator=(const BoxedStream& other);
    BoxedStream& operator=(BoxedStream&&) noexcept = default;
    ~BoxedStream();

    const PdfStream& get() const { return *stream_; }
    PdfStream& get() { return *stream_; }

    friend bool operator==(const BoxedStream& a, const BoxedStream& b);

private:
    std::unique_ptr<PdfStream> stream_;
};

// One PDF value. A default-constructed object is Null.
class PdfObject {
public:
    PdfObject() = default;

    static PdfObject make_boolean(bool value);
    static PdfObject make_integer(std::int64_t value);
    static PdfObject make_real(double value);
    static PdfObject make_string(std::string bytes);
    static PdfObject make_name(std::string bytes);
    static PdfObject make_array(PdfArray items);
    static PdfObject make_dictionary(PdfDictionary dict);
    static PdfObject make_stream(PdfStream stream);
    static PdfObject make_reference(ObjectId id);

    ObjectKind kind() const { return static_cast<ObjectKind>(value_.index()); }
    bool is_null() const { return kind() == ObjectKind::Null; }

    // The payload when the value is of that kind, borrowed; nullptr otherwise.
    const bool* boolean() const { return std::get_if<bool>(&value_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value_); }
    const double* real() const { return std::get_if<double>(&value_); }
    const std::string* string() const;
    const std::string* name() const;
    const PdfArray* array() const { return std::get_if<PdfArray>(&value_); }
    PdfArray* array() { return std::get_if<PdfArray>(&value_); }
    const PdfDictionary* dictionary() const { return std::get_if<PdfDictionary>(&value_); }
    PdfDictionary* dictionary() { return std::get_if<PdfDictionary>(&value_); }
    const PdfStream* stream() const;
    PdfStream* stream();
    const ObjectId* reference() const { return std::get_if<ObjectId>(&value_); }

    // The string's bytes, changeable in place (for decryption); nullptr for other kinds.
    std::string* string_bytes();

    // Whether the value is a Name with exactly these bytes.
    bool is_name(std::string_view bytes) const;

    // Same kind and equal contents (two references: equal number and generation).
    friend bool operator==(const PdfObject& a, const PdfObject& b) { return a.value_ == b.value_; }

private:
    using Value = std::variant<std::monostate, bool, std::int64_t, double, PdfString, PdfName, PdfArray, PdfDictionary,
                               BoxedStream, ObjectId>;
    template <class T>
    PdfObject(std::in_place_t, T&& payload) : value_(std::forward<T>(payload)) {}

    Value value_;
};

class PdfDictionary::Entry {
public:
    Entry(std::string key, PdfObject entry_value) : key_(std::move(key)), value(std::move(entry_value)) {}
    const std::string& key() const { return key_; }

    friend bool operator==(const Entry&, const Entry&) = default;

private:
    std::string key_;

public:
    PdfObject value;
};

// Defined once Entry is complete: vector members of an incomplete type do not compile everywhere.
inline std::size_t PdfDictionary::size() const { return entries_.size(); }
inline bool PdfDictionary::empty() const { return entries_.empty(); }

// Lookups on a dictionary; none of them follows a Reference, none fails.

// The entry's value, borrowed, or nullptr.
inline const PdfObject* dict_get(const PdfDictionary& dict, std::string_view key) { return dict.find(key); }
inline bool dict_contains_key(const PdfDictionary& dict, std::string_view key) { return dict.contains(key); }
// Removes the entry and returns its old value, or none.
inline std::optional<PdfObject> dict_remove(PdfDictionary& dict, std::string_view key) { return dict.erase(key); }
// The entry's bytes when its value is a Name; nullptr when absent or of another kind.
const std::string* dict_get_name(const PdfDictionary& dict, std::string_view key);
// The entry by the integer rule (object_as_integer); none when absent or not convertible.
std::optional<std::int64_t> dict_get_integer(const PdfDictionary& dict, std::string_view key);

// Conversions of one value.

// A Real unchanged, an Integer converted to the nearest double; none for every other kind.
std::optional<double> object_as_number(const PdfObject& value);

// The integer rule, used for every count, offset, width, size and flag read from a file: an
// Integer unchanged; a Real only when it has no fractional part, saturated to the int64 range;
// NaN, infinities and every other kind give none.
std::optional<std::int64_t> object_as_integer(const PdfObject& value);

// The Russian name of a kind, for messages: "целое", "словарь", ...
std::string_view object_kind_name(ObjectKind kind);
inline std::string_view object_kind_name(const PdfObject& value) { return object_kind_name(value.kind()); }

// Display text of raw bytes: valid UTF-8 is kept, each invalid sequence becomes U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace velkora::pdf
