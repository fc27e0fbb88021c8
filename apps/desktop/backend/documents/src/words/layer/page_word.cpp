/*
 * Turns page words, their styles and a page render into JSON. A render nests the array of its
 * words, and a word nests its style or null. Words and styles pair a fixed key list with values by
 * position alone, so a change to one list must be made at the same place in the other. An absent
 * optional value stays in the object as null.
 */
#include "velkora-documents/words/layer/page_word.hpp"

#include "velkora-documents/words/layer/page_render.hpp"

namespace velkora {
namespace {

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json optional_json(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// An object of `keys` in their order, each taking the next of `values`. The keys are distinct, so
// each member is appended without the search for an earlier one that indexing does.
template <std::size_t Count>
Json ordered_object(const std::array<std::string_view, Count>& keys, std::array<Json, Count>&& values) {
    // Count comes from the key list: one value too many does not compile, but one too few leaves
    // the last key with null.
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) members.Container::emplace_back(std::string(keys[i]), std::move(values[i]));
    return out;
}

Json style_json(const PageWordStyle& style) {
    return ordered_object(kPageWordStyleKeys,
                          {Json(style.face_id), optional_json(style.size), Json(style.color), Json(style.underline),
                           Json(style.strike), optional_json(style.similarity)});
}

}  // namespace

Json page_word_json(const PageWord& word) {
    return ordered_object(kPageWordKeys, {Json(word.id), Json(word.text), Json(word.x), Json(word.y), Json(word.w),
                                          Json(word.h), Json(word.editable), optional_json(word.why_not),
                                          Json(word.font), Json(word.ocr), Json(word.covered), Json(word.layer),
                                          Json(word.angle), word.style ? style_json(*word.style) : Json(nullptr)});
}

Json page_words_json(const std::vector<PageWord>& words) {
    Json out = Json::array();
    // Reserved up front so that a page of many words is not moved again as the array grows.
    out.get_ref<Json::array_t&>().reserve(words.size());
    for (const PageWord& word : words) out.push_back(page_word_json(word));
    return out;
}

Json page_render_json(const PageRender& render) {
    Json out = Json::object();
    out["page"] = render.page;
    out["widthPt"] = render.width_pt;
    out["heightPt"] = render.height_pt;
    // No picture is written here: the image is null and its sizes are 0, while the page's own size
    // is given.
    out["image"] = nullptr;
    out["imageWidth"] = 0;
    out["imageHeight"] = 0;
    out["renderError"] = optional_json(render.render_error);
    out["words"] = page_words_json(render.words);
    out["wordsError"] = optional_json(render.words_error);
    return out;
}

}  // namespace velkora
