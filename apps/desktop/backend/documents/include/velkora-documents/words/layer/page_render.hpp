#pragma once
// PageRender: the size and the word layer of one page, answered by the page commands. Pictures
// never travel in it; they come through the page-image address.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkora-json/json_text.hpp"
#include "velkora-documents/words/layer/page_word.hpp"

namespace velkora {

struct PageRender {
    std::uint64_t page = 0;  // 0-based
    double width_pt = 0.0;   // displayed size of the page
    double height_pt = 0.0;
    std::vector<PageWord> words;
    std::optional<std::string> words_error;
    // Why the page's picture is blank paper, as its caller finds it (page_drawing_refusal_text
    // of page_renders.hpp); none from page_words_for_render.
    std::optional<std::string> render_error{};
};

// {"page", "widthPt", "heightPt", "image": null, "imageWidth": 0, "imageHeight": 0,
// "renderError", "words", "wordsError"} in this order.
Json page_render_json(const PageRender& render);

}  // namespace velkora
