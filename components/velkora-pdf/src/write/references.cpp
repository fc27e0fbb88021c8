/*
 * Two recursive walks over a PDF value: one gathers the ids of the objects it refers to, the other
 * builds a copy whose references carry new numbers. Both go down through arrays, dictionaries and
 * the dictionaries of streams, but stop at a reference instead of following it, so objects that
 * refer to each other in a circle cannot keep them running.
 */
#include "velkora-pdf/writer.hpp"

namespace velkora::pdf {

namespace {

void collect_from_dictionary(const PdfDictionary& dict, std::vector<ObjectId>& out) {
    for (const auto& entry : dict) collect_references(entry.value, out);
}

}  // namespace

// Appends to `out` without clearing it, in the order met and with repeats: [4 0 R 7 0 R 4 0 R]
// adds three ids.
void collect_references(const PdfObject& value, std::vector<ObjectId>& out) {
    if (const ObjectId* id = value.reference()) {
        out.push_back(*id);
    } else if (const PdfArray* items = value.array()) {
        for (const PdfObject& item : *items) collect_references(item, out);
    } else if (const PdfDictionary* dict = value.dictionary()) {
        collect_from_dictionary(*dict, out);
    } else if (const PdfStream* stream = value.stream()) {
        collect_from_dictionary(stream->dict, out);
    }
}

PdfDictionary renumber_dictionary(const PdfDictionary& dict, const RenumberTable& table) {
    PdfDictionary copy;
    for (const auto& entry : dict) {
        copy.insert(entry.key(), renumber_references(entry.value, table));
    }
    return copy;
}

PdfObject renumber_references(const PdfObject& value, const RenumberTable& table) {
    if (const ObjectId* id = value.reference()) {
        const auto found = table.find(id->number);
        // The lookup goes by number alone, without the generation. A number absent from the table
        // becomes a default PdfObject, so no old number survives in the copy.
        return found == table.end() ? PdfObject() : PdfObject::make_reference(found->second);
    }
    if (const PdfArray* items = value.array()) {
        PdfArray copy;
        copy.reserve(items->size());
        for (const PdfObject& item : *items) copy.push_back(renumber_references(item, table));
        return PdfObject::make_array(std::move(copy));
    }
    if (const PdfDictionary* dict = value.dictionary()) {
        return PdfObject::make_dictionary(renumber_dictionary(*dict, table));
    }
    if (const PdfStream* stream = value.stream()) {
        return PdfObject::make_stream(PdfStream{renumber_dictionary(stream->dict, table), stream->data});
    }
    return value;
}

}  // namespace velkora::pdf
