// The assistant's view of a document, kept between turns: the same view while nothing it is made
// from has changed, and a view of the document as it now is after each kind of change, those
// that raise the document's revision and those that do not (recognition results, a new
// recognition generation, a new path).

#include "velkora-work/assistant/turn_documents.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-work/assistant/turn_context.hpp"

#include "app_fixture.hpp"
#include "layer_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;

namespace {

constexpr std::uint64_t kDoc = 7;

// What the model reads of the view: the name, the pages still being recognised and the blocks.
struct Seen {
    std::string name;
    std::vector<std::uint64_t> pending;
    std::vector<std::string> blocks;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const ai::TurnContext& context) {
    const ai::AiDocument* document = context.document();
    if (document == nullptr) return {"(не документ)", {}, {}};
    Seen out{document->name, document->pending_pages, {}};
    for (const ai::AiBlock& block : document->blocks) out.blocks.push_back(block.text);
    return out;
}

// A digital page and a scan page that awaits recognition, open as the active tab.
SharedSession open_scan_and_text(Harness& h) {
    OpenDocument document = make_document(kDoc, "/папка/договор.pdf",
                                          text_pages_pdf({"BT /F1 10 Tf 100 700 Td (alpha beta) Tj ET", ""}));
    document.ocr_pages = document.scan_pages = {1};
    SharedSession session = session_of(std::move(document));
    auto documents = h.state().documents.open_documents.lock();
    documents->documents.push_back(session);
    documents->active = documents->documents.size() - 1;
    return session;
}

}  // namespace

TEST(TurnDocuments, AViewIsReusedOnlyWhileTheDocumentIsAsItWasMadeFrom) {
    Harness h;
    const SharedSession session = open_scan_and_text(h);
    const auto view = [&] {
        auto material = document_turn_material(h.state().work, kDoc);
        EXPECT_TRUE(material) << material.error();
        return material ? material->context : nullptr;
    };
    const auto first = view();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(seen(*first), (Seen{"договор.pdf", {1}, {"alpha beta"}}));
    EXPECT_EQ(view(), first);

    // Recognition finishes the scan page: no new revision, a new view.
    with_document(session, [](OpenDocument& d) {
        recognise(d, 1, {scan_word("печать", 100, 300, 150, 310), scan_word("Иванов", 160, 300, 200, 310)});
        d.recognition->lock()->lines[1] = {{{0, 1}, 0.95f, LineRole::Body}};
    });
    const auto recognised = view();
    EXPECT_EQ(seen(*recognised), (Seen{"договор.pdf", {}, {"alpha beta", "печать Иванов"}}));
    EXPECT_EQ(view(), recognised);

    // A recognised word corrected in place, as recognition stores a page again.
    with_document(session, [](OpenDocument& d) { d.recognition->lock()->finished_pages[1][1].text = "Петров"; });
    EXPECT_EQ(seen(*view()), (Seen{"договор.pdf", {}, {"alpha beta", "печать Петров"}}));

    // A new recognition generation: the old results no longer count.
    with_document(session, [](OpenDocument& d) { ++d.recognition_generation; });
    EXPECT_EQ(seen(*view()), (Seen{"договор.pdf", {1}, {"alpha beta"}}));

    // Saved under another name.
    with_document(session, [](OpenDocument& d) { d.path = "/папка/новый договор.pdf"; });
    EXPECT_EQ(seen(*view()), (Seen{"новый договор.pdf", {1}, {"alpha beta"}}));

    // A word deleted by its command, which raises the revision.
    const auto deleted = h.call("delete_words", {{"wordIds", {1}}, {"page", 0}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(seen(*view()), (Seen{"новый договор.pdf", {1}, {"alpha"}}));

    // A closed document answers its text.
    ASSERT_TRUE(h.call("close_document", {{"id", kDoc}}));
    const auto closed = document_turn_material(h.state().work, kDoc);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().text(), "Документ закрыт");
}
