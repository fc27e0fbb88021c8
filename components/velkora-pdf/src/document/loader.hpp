#pragma once
// The inside of PdfDocument: its locked tables and the object loader, shared by the sources of
// src/document.

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/document.hpp"

namespace velkora::pdf {

struct PageTextScan;
struct PageTextTrace;

// The plain data of a stream and, once a reader needs them, its compressed bytes.
struct StreamToCompress {
    PdfDictionary dict;  // as it is written: /Filter /FlateDecode, no /DecodeParms or /Length
    std::string plain;
    std::once_flag once;
    std::shared_ptr<const PdfObject> compressed;  // set under `once`

    const std::shared_ptr<const PdfObject>& object();
};

struct PdfDocument::ObjectCaches {
    // Objects read from the file so far, decrypted; missing and free ones as Null. Shared
    // pointers so that a lock is held for a pointer copy, not for a deep copy of the value. The
    // table is split by object number, each part under its own lock, so that the threads that
    // read the pages of a document at once seldom wait for one another.
    class ReadObjects {
    public:
        std::shared_ptr<const PdfObject> find(std::uint32_t number);
        void keep(std::uint32_t number, std::shared_ptr<const PdfObject> object);
        void forget(std::uint32_t number);
        void clear();
        // Takes the objects of `other` in place of its own.
        void copy_from(ReadObjects& other);

    private:
        struct Part {
            std::mutex mutex;
            std::unordered_map<std::uint32_t, std::shared_ptr<const PdfObject>> objects;
        };
        static constexpr std::size_t kParts = 16;
        Part& part_of(std::uint32_t number) { return parts_[number % kParts]; }
        std::array<Part, kParts> parts_;
    };
    ReadObjects cache;

    std::mutex streams_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<const ObjectStreamIndex>> object_streams;

    // A changed stream held with its data plain until its compressed bytes are first needed
    // (set_stream_to_compress); compressed at most once, by whichever reader needs it first.
    using PendingFlate = StreamToCompress;
    struct Changed {
        std::uint16_t generation = 0;
        std::shared_ptr<const PdfObject> object;  // null while `pending` waits
        std::shared_ptr<PendingFlate> pending;

        std::shared_ptr<const PdfObject> current() const { return pending ? pending->object() : object; }
    };
    std::mutex changed_mutex;
    std::map<std::uint32_t, Changed> changed;
    // Set once `changed` holds anything (it only grows): until then a read asks no lock for it.
    std::atomic<bool> any_changed{false};

    // Taken before changed_mutex, never after it.
    std::mutex next_mutex;
    std::optional<std::uint64_t> next_number;

    // Streams read from the file whose bodies could not be decrypted.
    std::mutex undecryptable_mutex;
    std::set<std::uint32_t> undecryptable;

    // Fonts of indirect font dictionaries (find_shared_font), each with the ascending numbers of
    // the objects its loading read; a font kept without them goes with any set_object.
    struct KeptFont {
        std::shared_ptr<const PdfFont> font;
        std::optional<std::vector<std::uint32_t>> reads;
    };
    std::mutex fonts_mutex;
    std::map<ObjectId, KeptFont> fonts;

    // The page interpretation kept last (keep_page_text), with the page it is of and the
    // ascending numbers of the objects it read.
    struct KeptPageText {
        std::uint64_t page = 0;
        PageEntry entry;
        std::shared_ptr<PageTextScan> scan;
        std::vector<std::uint32_t> reads;
        std::vector<std::uint32_t> input_reads;  // ascending, a part of `reads`
        std::shared_ptr<PageTextTrace> trace;
        bool stale = false;  // an object of `input_reads` has changed since
    };
    std::mutex page_text_mutex;
    std::optional<KeptPageText> page_text;

    // Makes `entry` the changed object `number`: the read copy and the fonts read from it go.
    void store(std::uint32_t number, Changed entry);
    // Forgets every kept font and page interpretation that was read from object `number`.
    void forget_reads_of(std::uint32_t number);

    // Verdicts on page contents (content_verdicts.hpp) by the digest of their key, with the
    // objects read for each: none when not known, and then it goes with any change.
    struct KeptVerdict {
        ContentVerdict verdict;
        std::optional<std::vector<std::uint32_t>> reads;
    };
    std::mutex verdicts_mutex;
    std::unordered_map<std::string, KeptVerdict> verdicts;

    // Results of shared_result: one slot per key asked for, kept while computing or while the
    // value is kept; `kept_order` holds the kept keys, oldest first, with their sizes. Every
    // set_object empties both. A slot's own mutex is held while its value is computed.
    struct SharedSlot {
        std::mutex mutex;
        bool done = false;
        std::shared_ptr<const void> value;
    };
    std::mutex shared_mutex;
    std::unordered_map<std::string, std::shared_ptr<SharedSlot>> shared;
    std::deque<std::pair<std::string, std::size_t>> kept_order;
    std::size_t kept_bytes = 0;
    // Results too large for kMaxSharedResultBytes kept while a WholeDocumentReading lives.
    std::size_t whole_readings = 0;
    std::vector<std::string> held;
    std::size_t held_bytes = 0;
    void clear_shared_results();

    void clear_read_objects();

    // Takes what copy_document carries over from `other` in place of its own.
    void copy_from(ObjectCaches& other);
};

// Loads objects with the call chain they are loaded in. The chain lists the objects whose
// reading from the file is under way in this chain, so that an object whose loading needs itself
// (an object stream inside itself, object streams inside each other, a /Length inside the
// object stream being read) fails instead of recursing without end. It belongs to one call, so
// two threads reading the same object at once never mistake each other for a cycle.
class PdfDocument::Loader {
public:
    using Chain = std::vector<std::uint32_t>;

    static std::expected<PdfObject, PdfError> load(const PdfDocument& doc, std::uint32_t number,
                                                   std::uint16_t generation, Chain& chain);
    static std::expected<PdfObject, PdfError> resolve(const PdfDocument& doc, const PdfObject& value, Chain& chain);
    // load_object_outline: an object read from the file of an unencrypted document, unchanged,
    // is parsed there without the cache and without copying a stream's data; any other is loaded.
    static std::expected<ObjectOutline, PdfError> load_outline(const PdfDocument& doc, std::uint32_t number,
                                                               std::uint16_t generation);
    static ObjectCaches& caches(const PdfDocument& doc) { return *doc.caches_; }
    static void set_crypt(PdfDocument& doc, CryptState crypt) { doc.crypt_ = std::move(crypt); }
    // Notes `number` in every ObjectReads of this thread that watches `doc`.
    static void note_read(const PdfDocument& doc, std::uint32_t number);
    // The changed stream `number` while it waits for compression, noted as read; null otherwise.
    static std::shared_ptr<ObjectCaches::PendingFlate> pending_stream(const PdfDocument& doc, std::uint32_t number);

private:
    static bool is_changed(const PdfDocument& doc, std::uint32_t number);
    // The object at its offset in the file, its stream data left in place, not decrypted.
    static std::expected<IndirectObjectOutline, PdfError> read_outline_from_file(const PdfDocument& doc, ObjectId id,
                                                                                 const XrefInFile& at, Chain& chain);
    static std::expected<PdfObject, PdfError> read_from_file(const PdfDocument& doc, ObjectId id, const XrefInFile& at,
                                                             Chain& chain);
    static std::expected<PdfObject, PdfError> read_from_object_stream(const PdfDocument& doc, ObjectId id,
                                                                      const XrefInObjectStream& at, Chain& chain);
    static std::expected<std::shared_ptr<const ObjectStreamIndex>, PdfError> object_stream(const PdfDocument& doc,
                                                                                           std::uint32_t stream_number,
                                                                                           Chain& chain);
};

}  // namespace velkora::pdf
