#include "velkora-pdf/document_writer.hpp"

#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/writer.hpp"

#include "write/piece_output.hpp"

namespace velkora::pdf {

namespace {

PdfError sink_refused() { return PdfError::edit_failed("вывод файла прерван"); }

// "%PDF-1.7" and a comment of four bytes above 127, marking the file as holding 8-bit data.
constexpr std::string_view kHeader = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// The objects reachable from the roots, in the order the walk discovers them: position i holds
// the object that gets number i + 1. The discovery list doubles as the walk's queue.
class ReachableObjects {
public:
    explicit ReachableObjects(const PdfDocument& doc) : doc_(doc) {
        for (const PageEntry& page : doc.pages) page_numbers_.insert(page.object_id.number);
    }

    void mark(ObjectId id) {
        if (id.number == 0 || renumbering_.contains(id.number)) return;
        renumbering_.emplace(id.number, ObjectId{static_cast<std::uint32_t>(order_.size() + 1), 0});
        order_.push_back(id);
        preloaded_.emplace_back();
    }

    // Reads every marked object in queue order, marking what each refers to.
    std::expected<std::vector<ObjectOutline>, PdfError> walk() {
        std::vector<ObjectOutline> loaded;
        std::vector<ObjectId> references;
        for (std::size_t next = 0; next < order_.size(); ++next) {
            ObjectOutline outline;
            if (preloaded_[next]) {
                outline = std::move(*preloaded_[next]);
                preloaded_[next].reset();
            } else {
                VELKORA_TRY(outline, load_object_outline(doc_, order_[next].number, order_[next].generation));
            }
            references.clear();
            collect_references(outline.object, references);
            for (const ObjectId& reference : references) follow(reference);
            loaded.push_back(std::move(outline));
        }
        return loaded;
    }

    const RenumberTable& renumbering() const { return renumbering_; }
    std::optional<ObjectId> new_id(std::uint32_t old_number) const {
        const auto found = renumbering_.find(old_number);
        if (found == renumbering_.end()) return std::nullopt;
        return found->second;
    }

private:
    // A page of the page table is always kept; any other page dictionary is a page removed from
    // (or never in) the tree and is left out. An object that fails to load is kept, so that its
    // error surfaces when the walk reaches it.
    void follow(ObjectId reference) {
        if (reference.number == 0 || renumbering_.contains(reference.number)) return;
        if (page_numbers_.contains(reference.number)) {
            mark(reference);
            return;
        }
        auto object = load_object_outline(doc_, reference.number, reference.generation);
        if (object) {
            if (const PdfDictionary* dict = object->object.dictionary(); dict) {
                if (const PdfObject* type = dict_get(*dict, "Type"); type && type->is_name("Page")) {
                    return;
                }
            }
        }
        mark(reference);
        // The walk takes the object from here instead of loading it a second time.
        if (object) preloaded_.back() = std::move(*object);
    }

    const PdfDocument& doc_;
    std::unordered_set<std::uint32_t> page_numbers_;
    RenumberTable renumbering_;
    std::vector<ObjectId> order_;
    std::vector<std::optional<ObjectOutline>> preloaded_;
};

constexpr std::string_view kObjectEnd = "\nendobj\n";

void write_object_start(std::uint32_t number, std::string& out) {
    fmt::format_to(std::back_inserter(out), "{} 0 obj\n", number);
}

void write_indirect_object(std::uint32_t number, const PdfObject& object, std::string& out) {
    write_object_start(number, out);
    write_object(object, out);
    out.append(kObjectEnd);
}

void write_xref_table(const std::vector<std::uint64_t>& offsets, std::string& out) {
    fmt::format_to(std::back_inserter(out), "xref\n0 {}\n0000000000 65535 f\r\n", offsets.size() + 1);
    for (const std::uint64_t offset : offsets) {
        fmt::format_to(std::back_inserter(out), "{:010} 00000 n\r\n", offset);
    }
}

// Writes object `number`, its references renumbered. A stream whose data lies in the file goes
// out around that data, which is handed on from the document's bytes; encrypted, it is copied
// into the object first, since its bytes change.
std::expected<void, PdfError> write_renumbered(const PdfDocument& doc, std::uint32_t number,
                                               const ObjectOutline& outline, const RenumberTable& table,
                                               const EncryptionSetup* encryption, detail::PieceOutput& out) {
    PdfObject renumbered = renumber_references(outline.object, table);
    PdfStream* stream = renumbered.stream();
    const std::string_view data_in_file = stream && outline.data_in_file ? bytes_in(doc.bytes(), *outline.data_in_file)
                                                                         : std::string_view();
    if (stream && outline.data_in_file && !encryption) {
        write_object_start(number, out.buffer());
        write_stream_head(stream->dict, data_in_file.size(), out.buffer());
        const bool written = out.append(data_in_file) && out.append(kStreamTail) && out.append(kObjectEnd);
        return written ? std::expected<void, PdfError>() : std::unexpected(sink_refused());
    }
    if (stream && outline.data_in_file) stream->data = std::string(data_in_file);
    if (encryption) VELKORA_TRY_VOID(encrypt_object(*encryption, ObjectId{number, 0}, renumbered));
    write_indirect_object(number, renumbered, out.buffer());
    if (!out.send_full()) return std::unexpected(sink_refused());
    return {};
}

PdfDictionary new_trailer(const PdfDocument& doc, const ReachableObjects& reachable, std::optional<ObjectId> old_info,
                          std::size_t size, const EncryptionSetup* encryption) {
    PdfDictionary trailer;
    trailer.insert("Size", PdfObject::make_integer(static_cast<std::int64_t>(size)));
    trailer.insert("Root", PdfObject::make_reference({1, 0}));
    if (old_info) {
        if (const auto info = reachable.new_id(old_info->number)) {
            trailer.insert("Info", PdfObject::make_reference(*info));
        }
    }
    if (encryption) {
        trailer.insert("Encrypt", PdfObject::make_reference({static_cast<std::uint32_t>(size - 1), 0}));
        const PdfObject id = PdfObject::make_string(encryption->document_id);
        trailer.insert("ID", PdfObject::make_array({id, id}));
    } else if (const PdfObject* id = dict_get(doc.trailer(), "ID")) {
        trailer.insert("ID", *id);
    }
    return trailer;
}

}  // namespace

std::expected<std::uint64_t, PdfError> write_full_document_to(const PdfDocument& doc, const OutputSink& sink,
                                                              const EncryptionSetup* encryption) {
    const PdfObject* root = dict_get(doc.trailer(), "Root");
    if (!root || !root->reference()) {
        return std::unexpected(PdfError::corrupt("в трейлере нет ссылки /Root"));
    }
    std::optional<ObjectId> info;
    if (const PdfObject* value = dict_get(doc.trailer(), "Info"); value && value->reference()) {
        info = *value->reference();
    }

    ReachableObjects reachable(doc);
    reachable.mark(*root->reference());
    if (info) reachable.mark(*info);
    VELKORA_TRY(std::vector<ObjectOutline> objects, reachable.walk());

    detail::PieceOutput out(sink);
    out.buffer().append(kHeader);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size() + 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.offset());
        VELKORA_TRY_VOID(write_renumbered(doc, static_cast<std::uint32_t>(i + 1), objects[i], reachable.renumbering(),
                                          encryption, out));
        objects[i] = ObjectOutline();  // the original is no longer needed
    }
    if (encryption) {
        offsets.push_back(out.offset());
        write_indirect_object(static_cast<std::uint32_t>(offsets.size()),
                              PdfObject::make_dictionary(encryption->encrypt_dict), out.buffer());
    }

    const std::uint64_t xref_offset = out.offset();
    write_xref_table(offsets, out.buffer());
    out.buffer().append("trailer\n");
    write_dictionary(new_trailer(doc, reachable, info, offsets.size() + 1, encryption), out.buffer());
    fmt::format_to(std::back_inserter(out.buffer()), "\nstartxref\n{}\n%%EOF\n", xref_offset);
    if (!out.flush()) return std::unexpected(sink_refused());
    return out.offset();
}

std::expected<std::string, PdfError> write_full_document(const PdfDocument& doc, const EncryptionSetup* encryption) {
    // Room for a file the size of the source and a quarter more, so that the string does not
    // grow by copies of itself; what a smaller file leaves of it is never touched.
    std::string whole;
    whole.reserve(doc.bytes().size() + doc.bytes().size() / 4 + kOutputPieceSize);
    const OutputSink gather = [&whole](std::string_view piece) {
        whole.append(piece);
        return true;
    };
    VELKORA_TRY_VOID(write_full_document_to(doc, gather, encryption));
    return whole;
}

}  // namespace velkora::pdf
