#include "velkora-pdf/document_writer.hpp"

#include <fmt/format.h>

#include <optional>
#include <unordered_set>
#include <vector>

#include "velkora-pdf/try.hpp"
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

namespace {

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

    // Loads every marked object in queue order, marking what each refers to.
    std::expected<std::vector<PdfObject>, PdfError> walk() {
        std::vector<PdfObject> loaded;
        std::vector<ObjectId> references;
        for (std::size_t next = 0; next < order_.size(); ++next) {
            PdfObject object;
            if (preloaded_[next]) {
                object = std::move(*preloaded_[next]);
                preloaded_[next].reset();
            } else {
                VELKORA_TRY(object, load_object(doc_, order_[next].number, order_[next].generation));
            }
            references.clear();
            collect_references(object, references);
            for (const ObjectId& reference : references) follow(reference);
            loaded.push_back(std::move(object));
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
        auto object = load_object(doc_, reference.number, reference.generation);
        if (object) {
            if (const PdfDictionary* dict = object->dictionary(); dict) {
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
    std::vector<std::optional<PdfObject>> preloaded_;
};

void write_indirect_object(std::uint32_t number, const PdfObject& object, std::string& out) {
    fmt::format_to(std::back_inserter(out), "{} 0 obj\n", number);
    write_object(object, out);
    out.append("\nendobj\n");
}

void write_xref_table(const std::vector<std::uint64_t>& offsets, std::string& out) {
    fmt::format_to(std::back_inserter(out), "xref\n0 {}\n0000000000 65535 f\r\n",
                   offsets.size() + 1);
    for (const std::uint64_t offset : offsets) {
        fmt::format_to(std::back_inserter(out), "{:010} 00000 n\r\n", offset);
    }
}

PdfDictionary new_trailer(const PdfDocument& doc, const ReachableObjects& reachable,
                          std::optional<ObjectId> old_info, std::size_t size,
                          const EncryptionSetup* encryption) {
    PdfDictionary trailer;
    trailer.insert("Size", PdfObject::make_integer(static_cast<std::int64_t>(size)));
    trailer.insert("Root", PdfObject::make_reference({1, 0}));
    if (old_info) {
        if (const auto info = reachable.new_id(old_info->number)) {
            trailer.insert("Info", PdfObject::make_reference(*info));
        }
    }
    if (encryption) {
        trailer.insert("Encrypt",
                       PdfObject::make_reference({static_cast<std::uint32_t>(size - 1), 0}));
        const PdfObject id = PdfObject::make_string(encryption->document_id);
        trailer.insert("ID", PdfObject::make_array({id, id}));
    } else if (const PdfObject* id = dict_get(doc.trailer(), "ID")) {
        trailer.insert("ID", *id);
    }
    return trailer;
}

}  // namespace

std::expected<std::string, PdfError> write_full_document(const PdfDocument& doc,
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
    VELKORA_TRY(std::vector<PdfObject> objects, reachable.walk());

    std::string out;
    out.append(kHeader);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size() + 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        PdfObject renumbered = renumber_references(objects[i], reachable.renumbering());
        objects[i] = PdfObject();  // the original is no longer needed
        const auto number = static_cast<std::uint32_t>(i + 1);
        if (encryption) VELKORA_TRY_VOID(encrypt_object(*encryption, ObjectId{number, 0}, renumbered));
        offsets.push_back(out.size());
        write_indirect_object(number, renumbered, out);
    }
    if (encryption) {
        offsets.push_back(out.size());
        write_indirect_object(static_cast<std::uint32_t>(offsets.size()),
                              PdfObject::make_dictionary(encryption->encrypt_dict), out);
    }

    const std::uint64_t xref_offset = out.size();
    write_xref_table(offsets, out);
    out.append("trailer\n");
    write_dictionary(new_trailer(doc, reachable, info, offsets.size() + 1, encryption), out);
    fmt::format_to(std::back_inserter(out), "\nstartxref\n{}\n%%EOF\n", xref_offset);
    return out;
}

}  // namespace velkora::pdf
