#pragma once
// The form side of page import: the top-level fields that copied widgets belong to, and their
// joining the destination's interactive form.

#include <expected>
#include <vector>

#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// Field /Parent chains are followed at most this far up.
inline constexpr int kMaxFieldParentSteps = 32;

// The destination ids of the top-level fields of `widgets` (source ids of copied widgets), in
// the order met, without repeats. Fields are objects with /T or /FT that the copier copied.
std::vector<ObjectId> copied_top_level_fields(const ObjectCopier& copier, const std::vector<ObjectId>& widgets);

// What the source form hands on: its /DR as copied into the destination (through `copier`; null
// when there is none) and whether its /NeedAppearances is directly true.
struct SourceFormDefaults {
    PdfObject resources;
    bool need_appearances = false;
};
SourceFormDefaults copy_source_form_defaults(ObjectCopier& copier);

// Lists `fields` (destination ids) in the destination's /AcroForm /Fields, renaming a field
// whose /T clashes with an earlier one, and merges `defaults` into the form. Creates the form
// when there is none.
std::expected<void, PdfError> join_destination_form(PdfDocument& destination, const std::vector<ObjectId>& fields,
                                                    const SourceFormDefaults& defaults);

}  // namespace velkora::pdf
