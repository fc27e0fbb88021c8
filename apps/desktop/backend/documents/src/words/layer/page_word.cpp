#include "velkora/words/layer/page_render.hpp"
#include "velkora/words/layer/page_word.hpp"

namespace velkora {
namespace {

Json optional_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}
Json optional_json(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json style_json(const PageWordStyle& style) {
    Json out = Json::object();
    out["faceId"] = style.face_id;
    out["size"] = optional_json(style.size);
    out["color"] = style.color;
    out["underline"] = style.underline;
    out["strike"] = style.strike;
    out["similarity"] = optional_json(style.similarity);
    return out;
}

}  // namespace

Json page_word_json(const PageWord& word) {
    Json out = Json::object();
    out["id"] = word.id;
    out["text"] = word.text;
    out["x"] = word.x;
    out["y"] = word.y;
    out["w"] = word.w;
    out["h"] = word.h;
    out["editable"] = word.editable;
    out["whyNot"] = optional_json(word.why_not);
    out["font"] = word.font;
    out["ocr"] = word.ocr;
    out["covered"] = word.covered;
    out["angle"] = word.angle;
    out["style"] = word.style ? style_json(*word.style) : Json(nullptr);
    return out;
}

Json page_words_json(const std::vector<PageWord>& words) {
    Json out = Json::array();
    for (const PageWord& word : words) out.push_back(page_word_json(word));
    return out;
}

Json page_render_json(const PageRender& render) {
    Json out = Json::object();
    out["page"] = render.page;
    out["widthPt"] = render.width_pt;
    out["heightPt"] = render.height_pt;
    out["image"] = nullptr;
    out["imageWidth"] = 0;
    out["imageHeight"] = 0;
    out["renderError"] = nullptr;
    out["words"] = page_words_json(render.words);
    out["wordsError"] = optional_json(render.words_error);
    return out;
}

}  // namespace velkora
