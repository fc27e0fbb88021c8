#pragma once
// A state with the font set of the build and the Writer file the word tests correct
// (writer_file.hpp).

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "document_fixtures.hpp"
#include "writer_file.hpp"

namespace velkora::test_support {

inline EngineLoaders engines_with_fonts() {
    EngineLoaders loaders = missing_engines();
    loaders.load_fonts = default_engine_loaders().load_fonts;
    return loaders;
}

inline bool same_box(const LayoutWord& a, const LayoutWord& b, double within = 0.01) {
    return std::abs(a.x0 - b.x0) <= within && std::abs(a.y0 - b.y0) <= within && std::abs(a.x1 - b.x1) <= within &&
           std::abs(a.y1 - b.y1) <= within;
}

// Every word of `before` but those with the texts in `gone` is in `after` with the same text
// and box, and `after` holds nothing else but `added` more words.
inline void expect_other_words_kept(const std::vector<LayoutWord>& before, const std::vector<LayoutWord>& after,
                                    const std::vector<std::string>& gone, std::size_t added = 0) {
    std::size_t kept = 0;
    for (const LayoutWord& old : before) {
        if (std::find(gone.begin(), gone.end(), old.text) != gone.end()) continue;
        ++kept;
        const bool found = std::any_of(after.begin(), after.end(), [&](const LayoutWord& now) {
            return now.text == old.text && same_box(now, old);
        });
        EXPECT_TRUE(found) << "«" << old.text << "» moved or went";
    }
    EXPECT_EQ(after.size(), kept + added);
}

// The word of `words` with this text, or none.
inline std::optional<LayoutWord> layout_word(const std::vector<LayoutWord>& words, const std::string& text) {
    for (const LayoutWord& word : words)
        if (word.text == text) return word;
    return std::nullopt;
}

}  // namespace velkora::test_support
