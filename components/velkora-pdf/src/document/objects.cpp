// Object access of a document: loading from the file and from object streams through the cache,
// reference resolution, changed objects and new object numbers.

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/crypto.hpp"
#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/parser.hpp"
#include "velkora-pdf/writer.hpp"

#include "loader.hpp"

namespace velkora::pdf {

namespace {

// A stream of at least this many bytes, read from an unencrypted file where it lies, is not kept
// in the object cache: its data is a part of the file that the document holds already.
constexpr std::size_t kMinUncachedStreamBytes = std::size_t{256} * 1024;

// Whether `object`, read from the file at an offset of its own when `at_offset`, is a stream whose
// data lies in the file as it is (no decryption) and is large enough to be read again rather than
// held a second time in the cache.
bool is_large_stream_of_the_file(const PdfDocument& doc, bool at_offset, const PdfObject& object) {
    return at_offset && !doc.is_encrypted() && object.stream() != nullptr &&
           object.stream()->data.size() >= kMinUncachedStreamBytes;
}

std::unexpected<PdfError> bad_object(ObjectId id, std::string text) {
    return std::unexpected(PdfError::bad_object(id, std::move(text)));
}

// The cause of a parse failure as it stands inside another message.
std::string cause_text(const PdfError& error) {
    if (error.kind() == PdfErrorKind::Syntax)
        return fmt::format("синтаксическая ошибка на смещении {}: {}", error.offset(), error.text());
    return pdf_error_to_string(error);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // The test compares with the room left above `a`, which cannot wrap as `a + b` could. A sum
    // past the range becomes the largest value, not a small offset that would point at some other
    // object.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// /N or /First of an object stream: counts when the integer rule gives more than 0.
std::uint64_t positive_count(const PdfObject& value) {
    const auto n = object_as_integer(value);
    // A negative, zero or non-integer value counts as 0, so an object stream with a bad /N gets an
    // empty header and looking up an object in it gives Null instead of an error.
    return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

// Reads up to `count` pairs of non-negative integers; stops quietly at anything else.
std::vector<std::pair<std::uint64_t, std::uint64_t>> read_header_pairs(std::string_view data, std::uint64_t count,
                                                                       std::uint64_t first) {
    // With `first` 20 and a count of 2, the data "11 0 12 53" gives the pairs (11, 20) and (12,
    // 73): offsets are made absolute here. A number without its offset is dropped. The vector
    // grows only with pairs really read, so a huge count reserves nothing.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> header;
    PdfCursor cursor(data);
    auto non_negative = [&cursor]() -> std::optional<std::uint64_t> {
        auto token = next_token(cursor);
        if (!token || token->kind != TokenKind::Integer || token->integer < 0) return std::nullopt;
        return static_cast<std::uint64_t>(token->integer);
    };
    while (header.size() < count) {
        const auto number = non_negative();
        if (!number) break;
        const auto offset = non_negative();
        if (!offset) break;
        header.emplace_back(*number, saturating_add(first, *offset));
    }
    return header;
}

// The innermost ObjectReads of this thread; each links to the one it is nested in.
thread_local ObjectReads* innermost_reads = nullptr;

}  // namespace

// Each function walks from the innermost recording of this thread outwards and adds to those that
// watch `doc`. A nested recording therefore hides nothing from the ones around it, and reads of
// another document are passed over.
struct ObjectReadsAccess {
    static void note(const PdfDocument& doc, std::uint32_t number) {
        for (ObjectReads* reads = innermost_reads; reads != nullptr; reads = reads->outer_)
            if (reads->doc_ == &doc) reads->numbers_.push_back(number);
    }
    // One read whose objects are not known makes the recorded list useless as a whole: numbers()
    // then gives nothing, and a result kept with that goes with any change.
    static void note_unknown(const PdfDocument& doc) {
        for (ObjectReads* reads = innermost_reads; reads != nullptr; reads = reads->outer_)
            if (reads->doc_ == &doc) reads->complete_ = false;
    }
    static void note_all(const PdfDocument& doc, const std::vector<std::uint32_t>& numbers) {
        for (ObjectReads* reads = innermost_reads; reads != nullptr; reads = reads->outer_)
            if (reads->doc_ == &doc) reads->numbers_.insert(reads->numbers_.end(), numbers.begin(), numbers.end());
    }
};

// The recordings of a thread form a stack linked through `outer_`. They must end on the thread
// they began on and in reverse order, since the destructor puts `outer_` back as the innermost
// one.
ObjectReads::ObjectReads(const PdfDocument& doc) : doc_(&doc), outer_(innermost_reads) { innermost_reads = this; }

ObjectReads::~ObjectReads() { innermost_reads = outer_; }

// Reads noted as 7, 3, 7 come out as 3, 7. The ascending order is required, because
// forget_reads_of looks numbers up by binary search. An empty list differs from nothing: it says
// that no object was read, so no change can outdate the result.
std::optional<std::vector<std::uint32_t>> ObjectReads::numbers() const {
    if (!complete_) return std::nullopt;
    std::vector<std::uint32_t> sorted = numbers_;
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

void PdfDocument::Loader::note_read(const PdfDocument& doc, std::uint32_t number) {
    ObjectReadsAccess::note(doc, number);
}

// The first caller compresses while others that come meanwhile wait for it in call_once; later
// calls only return the pointer. `plain` is kept afterwards, because load_decoded_stream and
// load_stream_dictionary go on reading it. The reference returned is to a member, so the caller
// must hold the stream while using it.
const std::shared_ptr<const PdfObject>& StreamToCompress::object() {
    std::call_once(once, [this] {
        auto stream = flate_stream(dict, plain);
        if (!stream) {
            // When compression fails the data is stored plain. /Filter must go with it, or a
            // reader would try to inflate bytes that were never compressed.
            PdfDictionary unfiltered = dict;
            unfiltered.erase("Filter");
            stream = PdfStream{std::move(unfiltered), plain};
        }
        compressed = std::make_shared<const PdfObject>(PdfObject::make_stream(std::move(*stream)));
    });
    return compressed;
}

// Takes the three locks one after another, never two together. Verdicts and fonts go when they
// read `number` or when their reads are not known. A page interpretation that has a trace may
// survive as stale, for take_stale_page_text to pick up.
void PdfDocument::ObjectCaches::forget_reads_of(std::uint32_t number) {
    {
        std::lock_guard lock(verdicts_mutex);
        std::erase_if(verdicts, [number](const auto& entry) {
            const auto& reads = entry.second.reads;
            return !reads || std::ranges::binary_search(*reads, number);
        });
    }
    {
        std::lock_guard lock(fonts_mutex);
        std::erase_if(fonts, [number](const auto& entry) {
            const auto& reads = entry.second.reads;
            return !reads || std::ranges::binary_search(*reads, number);
        });
    }
    std::lock_guard lock(page_text_mutex);
    if (!page_text || !std::ranges::binary_search(page_text->reads, number)) return;
    // With reads 3, 5, 9 and input reads 5, a change of 5 marks the interpretation stale if it has
    // a trace, a change of 9 drops it, and a change of 4 leaves it alone. One that is stale
    // already is still dropped by a change of 9.
    if (page_text->trace && std::ranges::binary_search(page_text->input_reads, number)) page_text->stale = true;
    else page_text.reset();
}

std::shared_ptr<const PdfObject> PdfDocument::ObjectCaches::ReadObjects::find(std::uint32_t number) {
    // Numbers 5 and 21 share a part, both being 5 modulo 16, while 5 and 6 do not. A null pointer
    // means not read yet; an object missing from the file is kept as a Null value, not as a null
    // pointer.
    Part& part = part_of(number);
    std::lock_guard lock(part.mutex);
    const auto it = part.objects.find(number);
    return it == part.objects.end() ? nullptr : it->second;
}

void PdfDocument::ObjectCaches::ReadObjects::keep(std::uint32_t number, std::shared_ptr<const PdfObject> object) {
    Part& part = part_of(number);
    std::lock_guard lock(part.mutex);
    // Two threads may read the same object at once and both keep it. The later one replaces the
    // earlier, whose pointer stays valid for those who hold it.
    part.objects.insert_or_assign(number, std::move(object));
}

void PdfDocument::ObjectCaches::ReadObjects::forget(std::uint32_t number) {
    Part& part = part_of(number);
    std::lock_guard lock(part.mutex);
    part.objects.erase(number);
}

void PdfDocument::ObjectCaches::ReadObjects::clear() {
    for (Part& part : parts_) {
        std::lock_guard lock(part.mutex);
        part.objects.clear();
    }
}

// Drops what was derived from the file but leaves the changed objects and the number counter. The
// tables are emptied in turn, not in one step, so no other thread may be reading the document
// meanwhile; load_pdf_document calls this before it hands the document out.
void PdfDocument::ObjectCaches::clear_read_objects() {
    cache.clear();
    {
        std::lock_guard lock(streams_mutex);
        object_streams.clear();
    }
    {
        std::lock_guard lock(undecryptable_mutex);
        undecryptable.clear();
    }
    {
        std::lock_guard lock(fonts_mutex);
        fonts.clear();
    }
    {
        std::lock_guard lock(page_text_mutex);
        page_text.reset();
    }
    {
        std::lock_guard lock(verdicts_mutex);
        verdicts.clear();
    }
    clear_shared_results();
}

// `whole_readings` is not reset, since those readings are still alive. A computation under way
// keeps its own pointer to its slot; when it ends, shared_result sees that the slot is no longer
// in the table and counts no bytes for it.
void PdfDocument::ObjectCaches::clear_shared_results() {
    std::lock_guard lock(shared_mutex);
    shared.clear();
    kept_order.clear();
    kept_bytes = 0;
    held.clear();
    held_bytes = 0;
}

// Looks among the changed objects first, then in the cache, then in the file. The look-ups go by
// number alone; `generation` is used for decryption and in error messages. The result is a copy
// that the caller may alter.
std::expected<PdfObject, PdfError> PdfDocument::Loader::load(const PdfDocument& doc, std::uint32_t number,
                                                             std::uint16_t generation, Chain& chain) {
    ObjectCaches& caches = *doc.caches_;
    // Noted before the look-ups, so that an object found in the cache counts as read too.
    // Otherwise a result kept from it would outlive a change of the object.
    note_read(doc, number);
    std::shared_ptr<const PdfObject> found;
    std::shared_ptr<ObjectCaches::PendingFlate> pending;
    // The acquire load pairs with the release store in store(): a thread that sees the flag set
    // takes the lock and finds the entry. A document without changes is read without touching that
    // lock.
    if (caches.any_changed.load(std::memory_order_acquire)) {
        std::lock_guard lock(caches.changed_mutex);
        if (auto it = caches.changed.find(number); it != caches.changed.end()) {
            found = it->second.object;
            pending = it->second.pending;
        }
    }
    if (pending) return *pending->object();  // compressed outside the lock
    if (!found) found = caches.cache.find(number);
    if (found) return *found;

    const ObjectId id{number, generation};
    // Stays Null when the number is free or has no cross-reference entry. That is no error, and
    // the Null is cached like any other object.
    PdfObject object;
    const auto entry = doc.xref_.entries.find(number);
    if (entry != doc.xref_.entries.end() && !std::holds_alternative<XrefFree>(entry->second)) {
        // If object 10 is listed as lying inside object stream 10, loading it puts 10 in the
        // chain, object_stream asks for 10 again, and this test ends the loop. Objects found in
        // the tables above return before it, so repeated use of a loaded object is no cycle.
        if (std::ranges::find(chain, number) != chain.end()) return bad_object(id, "циклическая ссылка");
        if (chain.size() >= kMaxNestedObjectLoads) return bad_object(id, "слишком глубокая вложенность объектов");
        chain.push_back(number);
        auto read = std::holds_alternative<XrefInFile>(entry->second)
                        ? read_from_file(doc, id, std::get<XrefInFile>(entry->second), chain)
                        : read_from_object_stream(doc, id, std::get<XrefInObjectStream>(entry->second), chain);
        // Popped before the error is looked at, because a caller may go on after a failure with
        // the same chain, as the /Length look-up does. A failure is not cached, so the next load
        // tries again.
        chain.pop_back();
        if (!read) return std::unexpected(std::move(read).error());
        object = std::move(*read);
    }

    const bool at_offset = entry != doc.xref_.entries.end() && std::holds_alternative<XrefInFile>(entry->second);
    if (is_large_stream_of_the_file(doc, at_offset, object)) return object;
    auto shared = std::make_shared<const PdfObject>(std::move(object));
    caches.cache.keep(number, shared);
    return *shared;
}

std::expected<IndirectObjectOutline, PdfError> PdfDocument::Loader::read_outline_from_file(const PdfDocument& doc,
                                                                                           ObjectId id,
                                                                                           const XrefInFile& at,
                                                                                           Chain& chain) {
    if (at.offset >= doc.bytes().size()) return bad_object(id, fmt::format("смещение {} за концом файла", at.offset));
    // A /Length given by reference is loaded in the same chain; any failure only means that the
    // parser looks for "endstream" itself.
    const LengthResolver lengths = [&](ObjectId length) -> std::optional<std::int64_t> {
        if (length.number == id.number) return std::nullopt;
        auto loaded = load(doc, length.number, length.generation, chain);
        return loaded ? object_as_integer(*loaded) : std::nullopt;
    };
    PdfCursor cursor(doc.bytes(), at.offset);
    auto parsed = parse_indirect_object_outline(cursor, lengths);
    if (!parsed) return bad_object(id, cause_text(parsed.error()));
    // A damaged cross-reference may point at some other object. Without this test its value would
    // be returned, and cached, under the wrong number.
    if (parsed->id.number != id.number)
        return bad_object(id, fmt::format("по смещению {} лежит объект {}", at.offset, parsed->id.number));
    return std::move(*parsed);
}

std::expected<PdfObject, PdfError> PdfDocument::Loader::read_from_file(const PdfDocument& doc, ObjectId id,
                                                                       const XrefInFile& at, Chain& chain) {
    VELKORA_TRY(IndirectObjectOutline parsed, read_outline_from_file(doc, id, at, chain));
    // The outline only tells where the data lies. It is copied into the object before decryption,
    // which works on the object in place.
    if (parsed.stream_data) parsed.object.stream()->data = std::string(bytes_in(doc.bytes(), *parsed.stream_data));
    // A failed decryption does not fail the load: the object is still returned, and its number is
    // noted for undecryptable_streams. The set takes a number once however often the object is
    // read.
    if (doc.crypt_ && !decrypt_object(*doc.crypt_, id.number, id.generation, parsed.object)) {
        std::lock_guard lock(doc.caches_->undecryptable_mutex);
        doc.caches_->undecryptable.insert(id.number);
    }
    return std::move(parsed.object);
}

std::expected<ObjectOutline, PdfError> PdfDocument::Loader::load_outline(const PdfDocument& doc, std::uint32_t number,
                                                                         std::uint16_t generation) {
    const auto entry = doc.xref_.entries.find(number);
    // Only an unencrypted, unchanged object at an offset of its own can be described by a range of
    // the file's bytes. Any other comes through load() with its data inside the object and no
    // range.
    const bool plain_in_file = !doc.crypt_ && entry != doc.xref_.entries.end() &&
                               std::holds_alternative<XrefInFile>(entry->second) && !is_changed(doc, number);
    Chain chain;
    if (!plain_in_file) {
        VELKORA_TRY(PdfObject object, load(doc, number, generation, chain));
        return ObjectOutline{std::move(object), std::nullopt};
    }
    // This path goes around load(), so it has to do load()'s work itself: note the read and enter
    // the number in the chain, so that a /Length leading back to this object ends in an error.
    note_read(doc, number);
    chain.push_back(number);
    VELKORA_TRY(IndirectObjectOutline parsed,
                read_outline_from_file(doc, ObjectId{number, generation}, std::get<XrefInFile>(entry->second), chain));
    return ObjectOutline{std::move(parsed.object), parsed.stream_data};
}

bool PdfDocument::Loader::is_changed(const PdfDocument& doc, std::uint32_t number) {
    if (!doc.caches_->any_changed.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(doc.caches_->changed_mutex);
    return doc.caches_->changed.contains(number);
}

std::expected<PdfObject, PdfError> PdfDocument::Loader::read_from_object_stream(const PdfDocument& doc, ObjectId id,
                                                                                const XrefInObjectStream& at,
                                                                                Chain& chain) {
    VELKORA_TRY(const std::shared_ptr<const ObjectStreamIndex> index, object_stream(doc, at.stream, chain));
    const auto& header = index->header;
    auto pair = header.end();
    // The position from the cross-reference is only a hint. If 11 is wanted at index 1 but the
    // header lists 11, 12, the entry there is 12, so the whole header is searched and 11 is found
    // at index 0. A number listed nowhere gives Null.
    if (at.index < header.size() && header[at.index].first == id.number) {
        pair = header.begin() + at.index;
    } else {
        pair = std::ranges::find(header, std::uint64_t{id.number}, &std::pair<std::uint64_t, std::uint64_t>::first);
    }
    if (pair == header.end()) return PdfObject{};
    // Objects inside an object stream are not decrypted: the stream was, as a whole.
    PdfCursor cursor(index->data, pair->second);
    auto parsed = parse_next_object(cursor);
    if (!parsed) return bad_object(id, fmt::format("в потоке объектов {}: {}", at.stream, cause_text(parsed.error())));
    return std::move(*parsed);
}

std::expected<std::shared_ptr<const ObjectStreamIndex>, PdfError> PdfDocument::Loader::object_stream(
    const PdfDocument& doc, std::uint32_t stream_number, Chain& chain) {
    ObjectCaches& caches = *doc.caches_;
    {
        // The lock covers the look-up only. The load below may come back here for another object
        // stream, and holding the mutex would make the thread wait for itself. Two threads may
        // thus decode the same stream; both results serve, and the later one stays in the table.
        std::lock_guard lock(caches.streams_mutex);
        if (auto it = caches.object_streams.find(stream_number); it != caches.object_streams.end()) return it->second;
    }
    VELKORA_TRY(const PdfObject object, load(doc, stream_number, 0, chain));
    const PdfStream* stream = object.stream();
    if (!stream) return bad_object(ObjectId{stream_number, 0}, "ожидался поток объектов");

    // References in the stream's dictionary are resolved in the chain of this load, so one that
    // leads into the very object stream being opened fails instead of recursing. The decoder sees
    // Null for a value that cannot be resolved, whereas /N and /First pass their error on.
    const ValueResolver resolver = [&](const PdfObject& value) {
        auto resolved = resolve(doc, value, chain);
        return resolved ? std::move(*resolved) : PdfObject{};
    };
    VELKORA_TRY(DecodedBytes decoded, velkora::pdf::decode_stream(stream->dict, stream->data, resolver));
    // /N and /First, resolved; absent counts as 0.
    auto count_entry = [&](std::string_view key) -> std::expected<std::uint64_t, PdfError> {
        const PdfObject* stored = stream->dict.find(key);
        if (!stored) return 0;
        VELKORA_TRY(const PdfObject value, resolve(doc, *stored, chain));
        return positive_count(value);
    };
    VELKORA_TRY(const std::uint64_t count, count_entry("N"));
    VELKORA_TRY(const std::uint64_t first, count_entry("First"));
    auto index = std::make_shared<ObjectStreamIndex>();
    index->header = read_header_pairs(decoded.data, count, first);
    // Moved only after the header pairs were read from it. Their offsets already include /First,
    // so an object is parsed straight from its offset in this data.
    index->data = std::move(decoded.data);
    {
        std::lock_guard lock(caches.streams_mutex);
        caches.object_streams.insert_or_assign(stream_number, index);
    }
    return index;
}

std::expected<PdfObject, PdfError> PdfDocument::Loader::resolve(const PdfDocument& doc, const PdfObject& value,
                                                                Chain& chain) {
    PdfObject current = value;
    for (int loads = 1; const ObjectId* reference = current.reference(); ++loads) {
        // Copied, because `reference` points into `current`, which the next step overwrites.
        const ObjectId id = *reference;
        VELKORA_TRY(current, load(doc, id.number, id.generation, chain));
        // Ends a ring such as 5 referring to 6 and 6 back to 5. The chain does not catch it, since
        // each load has left the chain before the next one begins.
        if (loads == kMaxReferenceLoads) return std::unexpected(PdfError::corrupt("слишком длинная цепочка ссылок"));
    }
    return current;
}

std::expected<PdfObject, PdfError> load_object(const PdfDocument& doc, std::uint32_t number, std::uint16_t generation) {
    PdfDocument::Loader::Chain chain;
    return PdfDocument::Loader::load(doc, number, generation, chain);
}

std::expected<ObjectOutline, PdfError> load_object_outline(const PdfDocument& doc, std::uint32_t number,
                                                           std::uint16_t generation) {
    return PdfDocument::Loader::load_outline(doc, number, generation);
}

std::expected<PdfObject, PdfError> resolve_object(const PdfDocument& doc, const PdfObject& value) {
    PdfDocument::Loader::Chain chain;
    return PdfDocument::Loader::resolve(doc, value, chain);
}

std::expected<std::optional<PdfObject>, PdfError> dict_get_resolved(const PdfDocument& doc, const PdfDictionary& dict,
                                                                    std::string_view key) {
    // A missing key gives an empty optional, while a key that refers to a missing object gives a
    // Null value. Callers can tell the two apart.
    const PdfObject* stored = dict.find(key);
    if (!stored) return std::optional<PdfObject>{};
    VELKORA_TRY(PdfObject resolved, resolve_object(doc, *stored));
    return std::optional<PdfObject>(std::move(resolved));
}

std::optional<double> dict_get_number(const PdfDocument& doc, const PdfDictionary& dict, std::string_view key) {
    auto value = dict_get_resolved(doc, dict, key);
    // A failed load, a missing key and a value that is no number give the same empty answer, so
    // use this only where the cause does not matter.
    if (!value || !*value) return std::nullopt;
    return object_as_number(**value);
}

std::expected<DecodedBytes, PdfError> decode_stream(const PdfDocument& doc, const PdfDictionary& dict,
                                                    std::string_view data) {
    // Each reference starts a chain of its own here. The resolver in object_stream cannot do so,
    // because it runs in the middle of a load.
    const ValueResolver resolver = [&doc](const PdfObject& value) {
        auto resolved = resolve_object(doc, value);
        return resolved ? std::move(*resolved) : PdfObject{};
    };
    return decode_stream(dict, data, resolver);
}

// The change is made visible before the old copy is forgotten. In the other order a thread reading
// in between could fetch the old object from the file and use it as current; this way an old copy
// that slips into the cache is hidden by the changed entry, which load() looks at first.
void PdfDocument::ObjectCaches::store(std::uint32_t number, Changed entry) {
    {
        std::lock_guard lock(changed_mutex);
        changed.insert_or_assign(number, std::move(entry));
        any_changed.store(true, std::memory_order_release);
    }
    cache.forget(number);
    forget_reads_of(number);
    clear_shared_results();
}

void set_object(PdfDocument& doc, std::uint32_t number, std::uint16_t generation, PdfObject object) {
    doc.caches_->store(number, PdfDocument::ObjectCaches::Changed{
                                   generation, std::make_shared<const PdfObject>(std::move(object)), nullptr});
}

std::shared_ptr<StreamToCompress> make_stream_to_compress(PdfDictionary dict, std::string plain) {
    auto pending = std::make_shared<StreamToCompress>();
    // These two would describe some earlier encoding of the data. /Filter is set ahead of the
    // compression, so a reader of the waiting dictionary sees the same filter as after it.
    dict.erase("DecodeParms");
    dict.erase("Length");
    dict.insert("Filter", PdfObject::make_name("FlateDecode"));
    pending->dict = std::move(dict);
    pending->plain = std::move(plain);
    return pending;
}

void set_stream_to_compress(PdfDocument& doc, ObjectId id, PdfDictionary dict, std::string plain) {
    set_shared_stream_to_compress(doc, id, make_stream_to_compress(std::move(dict), std::move(plain)));
}

// The same stream may be stored under several numbers or in several documents. It is still
// compressed at most once, because the once flag lies in the shared object itself.
void set_shared_stream_to_compress(PdfDocument& doc, ObjectId id, std::shared_ptr<StreamToCompress> stream) {
    doc.caches_->store(id.number, PdfDocument::ObjectCaches::Changed{id.generation, nullptr, std::move(stream)});
}

std::shared_ptr<PdfDocument::ObjectCaches::PendingFlate> PdfDocument::Loader::pending_stream(const PdfDocument& doc,
                                                                                             std::uint32_t number) {
    std::shared_ptr<ObjectCaches::PendingFlate> pending;
    if (doc.caches_->any_changed.load(std::memory_order_acquire)) {
        std::lock_guard lock(doc.caches_->changed_mutex);
        if (auto it = doc.caches_->changed.find(number); it != doc.caches_->changed.end()) pending = it->second.pending;
    }
    // Noted only when a stream waits. Otherwise the callers go on to load_object, which notes the
    // read itself.
    if (pending) note_read(doc, number);
    return pending;
}

std::expected<std::optional<DecodedStream>, PdfError> load_decoded_stream(const PdfDocument& doc, ObjectId id) {
    // A waiting stream is answered from its plain data, so reading it back neither compresses nor
    // inflates it. Data of exactly the bound is whole; one byte more is cut and marked as
    // truncated.
    if (const auto pending = PdfDocument::Loader::pending_stream(doc, id.number)) {
        // As decoding the compressed stream would give it, cut at the same bound.
        const bool cut = pending->plain.size() > kMaxDecodedStreamBytes;
        return DecodedStream{
            pending->dict, DecodedBytes{cut ? pending->plain.substr(0, kMaxDecodedStreamBytes) : pending->plain, cut}};
    }
    VELKORA_TRY(PdfObject object, load_object(doc, id.number, id.generation));
    PdfStream* stream = object.stream();
    // An object that is no stream gives an empty optional; errors are left for failures to load or
    // decode.
    if (stream == nullptr) return std::nullopt;
    VELKORA_TRY(DecodedBytes content, decode_stream(doc, stream->dict, stream->data));
    return DecodedStream{std::move(stream->dict), std::move(content)};
}

std::expected<std::optional<StreamDictionary>, PdfError> load_stream_dictionary(const PdfDocument& doc, ObjectId id) {
    // A waiting stream needs only its size looked at, without a copy of its data. For any other
    // the whole body is decoded, since only that tells whether it runs past the bound.
    if (const auto pending = PdfDocument::Loader::pending_stream(doc, id.number))
        return StreamDictionary{pending->dict, pending->plain.size() > kMaxDecodedStreamBytes};
    VELKORA_TRY(std::optional<DecodedStream> stream, load_decoded_stream(doc, id));
    if (!stream) return std::nullopt;
    return StreamDictionary{std::move(stream->dict), stream->content.truncated};
}

std::expected<std::optional<PdfArray>, PdfError> load_array(const PdfDocument& doc, ObjectId id) {
    // A waiting stream is certainly no array, and saying so here spares the compression that
    // load_object would set off.
    if (PdfDocument::Loader::pending_stream(doc, id.number)) return std::optional<PdfArray>();
    VELKORA_TRY(PdfObject object, load_object(doc, id.number, id.generation));
    if (PdfArray* items = object.array()) return std::optional<PdfArray>(std::move(*items));
    return std::optional<PdfArray>();
}

std::shared_ptr<const PdfFont> find_shared_font(const PdfDocument& doc, ObjectId font) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::shared_ptr<const PdfFont> found;
    std::optional<std::vector<std::uint32_t>> reads;
    {
        std::lock_guard lock(caches.fonts_mutex);
        const auto it = caches.fonts.find(font);
        if (it == caches.fonts.end()) return nullptr;
        found = it->second.font;
        reads = it->second.reads;
    }
    // Taking a kept font counts as reading what its loading read. A result built on the font is
    // then dropped by a change of those objects, even though none of them was loaded this time.
    if (reads) ObjectReadsAccess::note_all(doc, *reads);
    else ObjectReadsAccess::note_unknown(doc);
    return found;
}

// `reads` must be ascending, as ObjectReads::numbers gives it, because forget_reads_of searches it
// by halving. Without a list the font is dropped by the next change of any object.
void keep_shared_font(const PdfDocument& doc, ObjectId font, std::shared_ptr<const PdfFont> loaded,
                      std::optional<std::vector<std::uint32_t>> reads) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::lock_guard lock(caches.fonts_mutex);
    caches.fonts.insert_or_assign(font, PdfDocument::ObjectCaches::KeptFont{std::move(loaded), std::move(reads)});
}

std::shared_ptr<const PageTextScan> find_kept_page_text(const PdfDocument& doc, std::uint64_t page_index) {
    if (page_index >= doc.pages.size()) return nullptr;
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::shared_ptr<const PageTextScan> found;
    std::vector<std::uint32_t> reads;
    {
        std::lock_guard lock(caches.page_text_mutex);
        const auto& kept = caches.page_text;
        // The index alone does not identify a page: after page 2 is removed, the next page takes
        // its index. Comparing the page entry as well keeps the text of one page from being given
        // out for another.
        if (!kept || kept->stale || kept->page != page_index || kept->entry != doc.pages[page_index]) return nullptr;
        found = kept->scan;
        reads = kept->reads;
    }
    ObjectReadsAccess::note_all(doc, reads);
    return found;
}

// One interpretation is kept per document, so keeping a page drops the one before it. Both number
// lists must be ascending for forget_reads_of. With a null `trace` the interpretation can never
// become stale; a change of an object it read drops it.
void keep_page_text(const PdfDocument& doc, std::uint64_t page_index, std::shared_ptr<PageTextScan> scan,
                    std::vector<std::uint32_t> reads, std::vector<std::uint32_t> input_reads,
                    std::shared_ptr<PageTextTrace> trace) {
    if (page_index >= doc.pages.size()) return;
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    // The interpretation kept before is freed after the lock: its words and glyphs are many small
    // blocks, and threads reading pages side by side would wait for one another to free them.
    std::optional<PdfDocument::ObjectCaches::KeptPageText> replaced;
    // Must stay below `replaced`: locals are destroyed in reverse order, so the lock is released
    // first and the old interpretation freed after it.
    std::lock_guard lock(caches.page_text_mutex);
    replaced = std::exchange(caches.page_text, PdfDocument::ObjectCaches::KeptPageText{
                                                   page_index, doc.pages[page_index], std::move(scan), std::move(reads),
                                                   std::move(input_reads), std::move(trace), false});
}

// Hands over the interpretation that a change of its input made stale, for which
// find_kept_page_text gives nothing. The parts are moved out and the place emptied, so one caller
// gets them and a second finds nothing.
std::optional<StalePageText> take_stale_page_text(const PdfDocument& doc, std::uint64_t page_index) {
    if (page_index >= doc.pages.size()) return std::nullopt;
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::optional<StalePageText> taken;
    {
        std::lock_guard lock(caches.page_text_mutex);
        auto& kept = caches.page_text;
        if (!kept || !kept->stale || kept->page != page_index || kept->entry != doc.pages[page_index])
            return std::nullopt;
        taken = StalePageText{std::move(kept->scan), std::move(kept->trace), std::move(kept->reads),
                              std::move(kept->input_reads)};
        kept.reset();
    }
    // The caller may build its new result on the old one, so the objects read for the old one
    // count as read now.
    ObjectReadsAccess::note_all(doc, taken->reads);
    return taken;
}

void forget_kept_reads(PdfDocument& doc) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    {
        std::lock_guard lock(caches.fonts_mutex);
        caches.fonts.clear();
    }
    {
        std::lock_guard lock(caches.page_text_mutex);
        caches.page_text.reset();
    }
    {
        std::lock_guard lock(caches.verdicts_mutex);
        caches.verdicts.clear();
    }
    caches.clear_shared_results();
    std::lock_guard lock(caches.changed_mutex);
    // Each waiting stream is replaced by its compressed object, which frees the plain data unless
    // someone else shares it. The generation and the object are taken before the assignment
    // overwrites them. The compression runs under the lock here, so readers of changed objects
    // wait until the loop ends.
    for (auto& [number, changed] : caches.changed)
        if (changed.pending)
            changed = PdfDocument::ObjectCaches::Changed{changed.generation, changed.current(), nullptr};
}

// The first caller for a key computes while later ones wait on the slot and then take its value;
// other keys are not held up. `compute` must not ask for its own key, since it would wait for a
// lock its thread holds. If it throws, `done` stays false and the next caller computes.
std::shared_ptr<const void> shared_result(const PdfDocument& doc, const std::string& key,
                                          const std::function<SharedResult()>& compute) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::shared_ptr<PdfDocument::ObjectCaches::SharedSlot> slot;
    {
        std::lock_guard lock(caches.shared_mutex);
        auto& found = caches.shared[key];
        if (!found) found = std::make_shared<PdfDocument::ObjectCaches::SharedSlot>();
        slot = found;
    }
    // Taken after `shared_mutex` is released. Below, that mutex is taken while this one is held,
    // so waiting for a slot with it held could lock two threads against each other.
    std::lock_guard slot_lock(slot->mutex);
    if (slot->done) return slot->value;
    SharedResult result = compute();
    slot->value = std::move(result.value);
    slot->done = true;

    std::lock_guard lock(caches.shared_mutex);
    const auto it = caches.shared.find(key);
    // A set_object since the slot was made dropped it; the value stays with this call's waiters.
    if (it == caches.shared.end() || it->second != slot) return slot->value;
    // During a whole reading a large result is held apart from the ordinary ones, so the eviction
    // below never reaches it. The subtraction cannot wrap, because `held_bytes` grows only by
    // amounts that fit into the room left.
    if (result.kept_bytes > kMaxSharedResultBytes && caches.whole_readings > 0 &&
        result.kept_bytes <= kMaxHeldSharedResultBytes - caches.held_bytes) {
        caches.held.push_back(key);
        caches.held_bytes += result.kept_bytes;
        return slot->value;
    }
    // A result of size 0, or one too large to keep, leaves the table at once. Callers already
    // waiting on the slot still get the value; a later call computes it anew.
    if (result.kept_bytes == 0 || result.kept_bytes > kMaxSharedResultBytes) {
        caches.shared.erase(it);
        return slot->value;
    }
    caches.kept_order.emplace_back(key, result.kept_bytes);
    caches.kept_bytes += result.kept_bytes;
    // With a limit of 100 and results of 60 and 30 kept, adding 20 makes 110, so the 60 goes and
    // 50 remain. The order is that of keeping, not of last use. The newest result fits the limit
    // by itself, so the loop ends before it reaches it.
    while (caches.kept_bytes > kMaxSharedResultBytes) {
        auto [oldest, bytes] = std::move(caches.kept_order.front());
        caches.kept_order.pop_front();
        caches.kept_bytes -= bytes;
        caches.shared.erase(oldest);
    }
    return slot->value;
}

WholeDocumentReading::WholeDocumentReading(const PdfDocument& doc) : doc_(doc) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::lock_guard lock(caches.shared_mutex);
    // A count rather than a flag, because readings of one document may overlap. The document must
    // outlive the reading, whose destructor uses its tables.
    ++caches.whole_readings;
}

WholeDocumentReading::~WholeDocumentReading() {
    PdfDocument::ObjectCaches& caches = *doc_.caches_;
    std::vector<std::string> held;
    {
        std::lock_guard lock(caches.shared_mutex);
        if (--caches.whole_readings > 0) return;
        held = std::move(caches.held);
        caches.held.clear();
        caches.held_bytes = 0;
        // Only the last reading to end gets here. Values already handed out stay alive through
        // their own pointers; the table just stops offering them.
        for (const std::string& key : held) caches.shared.erase(key);
    }
}

std::expected<std::uint32_t, PdfError> next_object_number(PdfDocument& doc) {
    PdfDocument::ObjectCaches& caches = *doc.caches_;
    std::lock_guard next_lock(caches.next_mutex);
    // The start is worked out once: with a /Size of 20, 25 as the highest changed number and 22 as
    // the highest in the cross-reference, it is 26. Afterwards only the counter moves, so new
    // objects should take their numbers from here.
    if (!caches.next_number) {
        const std::int64_t size = dict_get_integer(doc.xref_.trailer, "Size").value_or(0);
        std::uint64_t first = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1)));
        {
            std::lock_guard changed_lock(caches.changed_mutex);
            if (!caches.changed.empty())
                first = std::max<std::uint64_t>(first, std::uint64_t{caches.changed.rbegin()->first} + 1);
        }
        // Also past every number of the cross-reference, which a damaged /Size may not cover.
        for (const auto& [number, entry] : doc.xref_.entries)
            first = std::max<std::uint64_t>(first, std::uint64_t{number} + 1);
        // A /Size of 4294967296 is cut to 0 in 32 bits, so the lower bound is applied again.
        // Object 0 is the head of the free list and must not be given out.
        caches.next_number = std::max<std::uint64_t>(first, 1);
    }
    // The counter has 64 bits so that it can pass the last number: 4294967295 is still given out,
    // and the next call fails here instead of wrapping round to 0.
    if (*caches.next_number > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(PdfError::edit_failed("номера объектов исчерпаны"));
    return static_cast<std::uint32_t>((*caches.next_number)++);
}

std::vector<ModifiedObject> modified_objects(const PdfDocument& doc) {
    struct Entry {
        std::uint32_t number;
        std::uint16_t generation;
    };
    // Each entry's value is held by its own pointers, so they are copied under the lock and the
    // deep copies (and the waiting compressions) made after it is released.
    std::vector<Entry> entries;
    std::vector<std::shared_ptr<const PdfObject>> objects;
    std::vector<std::shared_ptr<PdfDocument::ObjectCaches::PendingFlate>> pending;
    {
        std::lock_guard lock(doc.caches_->changed_mutex);
        for (const auto& [number, changed] : doc.caches_->changed) {
            entries.push_back(Entry{number, changed.generation});
            objects.push_back(changed.object);
            pending.push_back(changed.pending);
        }
    }
    // The table is ordered by number.
    std::vector<ModifiedObject> result;
    result.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A waiting stream has no object of its own yet. It is compressed here unless a reader has
        // done so already, in which case the same compressed object is taken.
        const std::shared_ptr<const PdfObject> object = pending[i] ? pending[i]->object() : objects[i];
        result.push_back(ModifiedObject{entries[i].number, entries[i].generation, object ? *object : PdfObject{}});
    }
    return result;
}

// Covers only the streams read so far, in ascending order. A stream that nobody has loaded yet is
// not in the list, whatever its state.
std::vector<std::uint32_t> undecryptable_streams(const PdfDocument& doc) {
    std::lock_guard lock(doc.caches_->undecryptable_mutex);
    return {doc.caches_->undecryptable.begin(), doc.caches_->undecryptable.end()};
}

bool has_modified_objects(const PdfDocument& doc) {
    std::lock_guard lock(doc.caches_->changed_mutex);
    return !doc.caches_->changed.empty();
}

}  // namespace velkora::pdf

namespace velkora::pdf {

std::optional<ContentVerdict> find_content_verdict(const PdfDocument& document, const std::string& key) {
    PdfDocument::ObjectCaches& caches = *document.caches_;
    // The table is keyed by the digest, so a long key is not stored. It is hashed before the lock
    // is taken, to keep the lock short.
    const std::string digest = sha256_hash({key});
    std::lock_guard lock(caches.verdicts_mutex);
    const auto it = caches.verdicts.find(digest);
    if (it == caches.verdicts.end()) return std::nullopt;
    return it->second.verdict;
}

void keep_content_verdict(const PdfDocument& document, const std::string& key, ContentVerdict verdict,
                          std::optional<std::vector<std::uint32_t>> reads) {
    PdfDocument::ObjectCaches& caches = *document.caches_;
    std::string digest = sha256_hash({key});
    std::lock_guard lock(caches.verdicts_mutex);
    // A full table is emptied as a whole rather than entry by entry, which costs only recomputing.
    // Replacing the verdict of a key already there adds no entry and so clears nothing.
    if (caches.verdicts.size() >= kMaxKeptVerdicts && !caches.verdicts.contains(digest)) caches.verdicts.clear();
    caches.verdicts.insert_or_assign(std::move(digest),
                                     PdfDocument::ObjectCaches::KeptVerdict{std::move(verdict), std::move(reads)});
}

}  // namespace velkora::pdf
