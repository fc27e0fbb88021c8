// The picture step of a redaction: pictures under the areas blanked in a new image object, or
// removed from the content when that cannot be done.

#include <map>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/redaction.hpp"

#include "assemble/picture_samples.hpp"
#include "assemble/redaction_geometry.hpp"
#include "assemble/released_resources.hpp"

namespace velkora::pdf {
namespace {

using detail::SampleGrid;
using detail::SampleRole;

// Every touched placement of one picture name in one owner's resources, or of one drawing
// operation when the owner draws that name elsewhere too: that blanked copy then gets a name of
// its own, so the other drawings keep the picture whole.
struct PictureUse {
    ContentOwner owner;
    std::string name;
    ObjectId image;
    std::vector<const ImagePlacement*> placements;
    bool own_name = false;
};

// A mask of the picture that is blanked with it, under its entry name.
struct MaskSamples {
    std::string key;
    PdfDictionary dict;
    SampleGrid grid;
};

class PictureStep {
public:
    PictureStep(PdfDocument& doc, std::uint64_t page_index, const std::vector<PdfRect>& areas, const PageTextScan& scan,
                ContentEditSet& edits)
        : doc_(doc), page_index_(page_index), areas_(areas), scan_(scan), edits_(edits) {}

    std::expected<void, PdfError> run() {
        std::vector<PictureUse> uses;
        std::map<std::pair<ContentOwner, std::string>, std::size_t> by_name;
        for (const ImagePlacement& placement : scan_.images)
            if (!placement.name.empty()) ++drawn_[{placement.owner, placement.name}];
        for (const ImagePlacement& placement : scan_.images) {
            if (!detail::overlaps_any(placement.box, areas_)) continue;
            if (!placement.image || placement.name.empty()) {
                VELKORA_TRY_VOID(remove(placement));
                continue;
            }
            const auto [at, added] = by_name.try_emplace({placement.owner, placement.name}, uses.size());
            if (added) uses.push_back(PictureUse{placement.owner, placement.name, *placement.image, {}});
            // A form without resources of its own, painted by two owners, may find another
            // picture under the same name; one blanked copy cannot serve both.
            if (uses[at->second].image != *placement.image) {
                VELKORA_TRY_VOID(remove(placement));
                continue;
            }
            uses[at->second].placements.push_back(&placement);
        }
        for (const PictureUse& use : split_partly_touched(std::move(uses))) VELKORA_TRY_VOID(blank(use));
        // A picture whose every drawing went is no longer kept by the owner's resources, so its
        // samples leave the file unless another page or form still draws it.
        for (const auto& [key, count] : removed_) {
            if (count != drawn_[key]) continue;
            VELKORA_TRY_VOID(remove_owner_xobject(doc_, page_index_, scan_, key.first, key.second));
            if (const auto image = page_images_.find(key.second); !key.first && image != page_images_.end())
                released_.push_back(image->second);
        }
        // Resources the page shared with others (the page tree's, a dictionary several pages
        // refer to) must not keep the pictures it no longer shows either.
        return detail::release_shared_xobjects(doc_, page_index_, released_);
    }

private:
    using NameKey = std::pair<ContentOwner, std::string>;

    // A name the owner draws more often than the areas touch it is blanked drawing by drawing.
    std::vector<PictureUse> split_partly_touched(std::vector<PictureUse> uses) {
        std::vector<PictureUse> split;
        for (PictureUse& use : uses) {
            if (use.placements.size() == drawn_[{use.owner, use.name}]) {
                split.push_back(std::move(use));
                continue;
            }
            std::map<std::uint32_t, PictureUse> by_operation;
            for (const ImagePlacement* placement : use.placements) {
                auto [at, added] = by_operation.try_emplace(placement->op_index,
                                                            PictureUse{use.owner, use.name, use.image, {}, true});
                at->second.placements.push_back(placement);
            }
            for (auto& [op_index, one] : by_operation) split.push_back(std::move(one));
        }
        return split;
    }

    // Points the use's drawings at the blanked copy: its name in the owner's resources, or, for a
    // use with a name of its own, a new name that its drawing operation now paints.
    std::expected<void, PdfError> point_at_copy(const PictureUse& use, std::uint32_t number) {
        if (!use.own_name) {
            VELKORA_TRY_VOID(set_owner_xobject(doc_, page_index_, scan_, use.owner, use.name, number));
            if (!use.owner) released_.push_back(use.image);
            return {};
        }
        VELKORA_TRY(const std::string name, add_owner_xobject(doc_, page_index_, scan_, use.owner, use.name, number));
        return locate_content_operator(scan_, use.owner, use.placements.front()->op_index, xobject_painting(name),
                                       edits_);
    }

    std::expected<void, PdfError> remove(const ImagePlacement& placement) {
        VELKORA_TRY_VOID(locate_content_operator(scan_, placement.owner, placement.op_index, std::string(), edits_));
        if (!placement.name.empty()) ++removed_[{placement.owner, placement.name}];
        if (!placement.owner && placement.image && !placement.name.empty())
            page_images_.insert_or_assign(placement.name, *placement.image);
        return {};
    }

    std::expected<void, PdfError> remove_all(const PictureUse& use) {
        for (const ImagePlacement* placement : use.placements) VELKORA_TRY_VOID(remove(*placement));
        return {};
    }

    // The samples of the picture's mask under `key` when that is an image stream; none when
    // there is none, or when it cannot be cleared, which sets `blocked` (the picture then goes).
    std::expected<std::optional<MaskSamples>, PdfError> mask(const PdfDictionary& image, std::string key,
                                                             SampleRole role, bool& blocked) {
        VELKORA_TRY(std::optional<PdfObject> value, dict_get_resolved(doc_, image, key));
        if (!value || value->stream() == nullptr) return std::nullopt;
        VELKORA_TRY(std::optional<SampleGrid> grid, detail::read_samples(doc_, *value->stream(), role));
        if (!grid) {
            blocked = true;
            return std::nullopt;
        }
        return MaskSamples{std::move(key), std::move(value->stream()->dict), std::move(*grid)};
    }

    std::expected<void, PdfError> blank(const PictureUse& use) {
        VELKORA_TRY(PdfObject object, load_object(doc_, use.image.number, use.image.generation));
        const PdfStream* image = object.stream();
        if (image == nullptr || image->dict.empty()) return remove_all(use);
        VELKORA_TRY(std::optional<SampleGrid> samples, detail::read_samples(doc_, *image, SampleRole::Picture));
        if (!samples) return remove_all(use);
        bool blocked = false;
        std::vector<MaskSamples> masks;
        for (auto [key, role] :
             {std::pair{"SMask", SampleRole::SoftMask}, std::pair{"Mask", SampleRole::StencilMask}}) {
            VELKORA_TRY(std::optional<MaskSamples> found, mask(image->dict, key, role, blocked));
            if (found) masks.push_back(std::move(*found));
        }
        if (blocked) return remove_all(use);

        bool cleared = false;
        for (const ImagePlacement* placement : use.placements) {
            const auto inverse = detail::invert_matrix(placement->ctm);
            if (!inverse) {
                VELKORA_TRY_VOID(remove(*placement));
                continue;
            }
            for (const PdfRect& area : areas_) {
                if (!detail::overlaps(placement->box, area)) continue;
                const detail::UnitRect unit = detail::unit_rect(*inverse, area);
                detail::clear_pixels(*samples, detail::pixel_rect(unit, samples->width, samples->height));
                for (MaskSamples& m : masks)
                    detail::clear_pixels(m.grid, detail::pixel_rect(unit, m.grid.width, m.grid.height));
                cleared = true;
            }
        }
        if (!cleared) return {};

        PdfDictionary dict = image->dict;
        for (MaskSamples& m : masks) {
            VELKORA_TRY(const std::uint32_t number, store(std::move(m.dict), m.grid));
            dict.insert(m.key, PdfObject::make_reference(ObjectId{number, 0}));
        }
        VELKORA_TRY(const std::uint32_t number, store(std::move(dict), *samples));
        return point_at_copy(use, number);
    }

    std::expected<std::uint32_t, PdfError> store(PdfDictionary dict, const SampleGrid& grid) {
        VELKORA_TRY(PdfStream stream, detail::blanked_stream(std::move(dict), grid));
        VELKORA_TRY(const std::uint32_t number, next_object_number(doc_));
        set_object(doc_, number, 0, PdfObject::make_stream(std::move(stream)));
        return number;
    }

    PdfDocument& doc_;
    std::uint64_t page_index_;
    const std::vector<PdfRect>& areas_;
    const PageTextScan& scan_;
    ContentEditSet& edits_;
    std::map<NameKey, std::size_t> drawn_;         // drawings of each named picture in the scan
    std::map<NameKey, std::size_t> removed_;       // those removed from the content
    std::map<std::string, ObjectId> page_images_;  // pictures under the names the page removes
    std::vector<ObjectId> released_;               // pictures the page's own resources no longer name
};

}  // namespace

std::expected<void, PdfError> redact_pictures(PdfDocument& doc, std::uint64_t page_index,
                                              const std::vector<PdfRect>& areas, const PageTextScan& scan,
                                              ContentEditSet& edits) {
    return PictureStep(doc, page_index, areas, scan, edits).run();
}

}  // namespace velkora::pdf
