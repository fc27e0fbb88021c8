// Replaying the edit log: from a checkpoint or a fresh parse of the source bytes, step after
// step, each edit through the apply of its kind, the enhanced pictures going into their pages as
// soon as the pages exist; and the changes of the document that stand on a replay.

#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/edit_log.hpp"
#include "velkora-documents/edits/edit_kinds.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/words/edit/edit_kinds.hpp"

namespace velkora {
namespace {

using Done = std::expected<void, AppError>;

// A document being replayed, and the checkpoints made on the way.
struct Replay {
    std::unique_ptr<pdf::PdfDocument> pdf;
    PageIdentities pages;
    std::vector<Checkpoint> checkpoints;
};

// How a replay runs: what it reads afresh, whether it makes checkpoints.
struct ReplayWay {
    EditServices services;
    ReplayReads reads = ReplayReads::Reusing;
    bool checkpoints = true;
};

// After each replayed edit of a plain replay, what it read is forgotten.
void end_edit(pdf::PdfDocument& doc, ReplayReads reads) {
    if (reads == ReplayReads::Plain) pdf::forget_kept_reads(doc);
}

Done apply_edit(EditTarget& target, const Edit& edit, const EditServices& services) {
    return std::visit([&](const auto& kind) { return apply(target, kind, services); }, edit);
}

// The enhanced pictures of the pages whose identity is `first` or above, in page order, while
// they are switched on.
Done apply_enhanced_pictures(EditTarget& target, const EditLog& log, std::uint64_t first, ReplayReads reads) {
    if (!log.enhancement_applied() || !log.enhanced()) return {};
    const auto& pictures = log.enhanced()->pages;
    for (std::uint64_t page = 0; page < target.pages.pages.size(); ++page) {
        const std::uint64_t identity = target.pages.pages[page];
        if (identity < first) continue;
        const auto picture = pictures.find(identity);
        if (picture == pictures.end() || !picture->second) continue;
        if (auto set = pdf::set_page_image(target.pdf, page, *picture->second); !set)
            return std::unexpected(from_pdf_error(set.error()));
        end_edit(target.pdf, reads);
    }
    return {};
}

// A replay standing at `from`, or at a fresh parse of `source` with the enhanced pictures of its
// pages. Error: the parse's, or a picture's.
std::expected<Replay, AppError> start_replay(const EditLog& log, const pdf::SharedBytes& source, const Checkpoint* from,
                                             ReplayReads reads) {
    if (from) return Replay{pdf::copy_document(*from->pdf), from->pages, {}};
    auto parsed = pdf::load_pdf_document(source);
    if (!parsed) return std::unexpected(from_pdf_error(parsed.error()));
    Replay replay{std::move(*parsed), {}, {}};
    replay.pages = PageIdentities::of_source(replay.pdf->pages.size());
    EditTarget target{*replay.pdf, replay.pages};
    if (Done done = apply_enhanced_pictures(target, log, 0, reads); !done)
        return std::unexpected(std::move(done.error()));
    return replay;
}

// Replays the steps from position `first` on.
Done replay_steps(Replay& replay, const EditLog& log, std::size_t first, const ReplayWay& way) {
    EditTarget target{*replay.pdf, replay.pages};
    std::size_t last_checkpoint = first;
    for (std::size_t at = first; at < log.steps().size(); ++at) {
        const std::uint64_t added_from = replay.pages.next_free;
        for (const Edit& edit : log.steps()[at].edits) {
            if (Done done = apply_edit(target, edit, way.services); !done) return done;
            end_edit(*replay.pdf, way.reads);
        }
        if (Done done = apply_enhanced_pictures(target, log, added_from, way.reads); !done) return done;
        if (way.checkpoints && at + 1 - last_checkpoint >= EditLog::kStepsPerCheckpoint) {
            replay.checkpoints.push_back(Checkpoint{at + 1, pdf::copy_document(*replay.pdf), replay.pages});
            last_checkpoint = at + 1;
        }
    }
    return {};
}

// The log replayed from `from` (null: the source bytes).
std::expected<Replay, AppError> replay_log(const EditLog& log, const pdf::SharedBytes& source, const Checkpoint* from,
                                           const ReplayWay& way) {
    auto replay = start_replay(log, source, from, way.reads);
    if (!replay) return replay;
    if (Done done = replay_steps(*replay, log, from ? from->steps : 0, way); !done)
        return std::unexpected(std::move(done.error()));
    return replay;
}

// Puts the log and the parsed PDF the document had back, unless kept.
class KeptUnlessDropped {
public:
    explicit KeptUnlessDropped(OpenDocument& document) : document_(document) {}
    KeptUnlessDropped(const KeptUnlessDropped&) = delete;
    KeptUnlessDropped& operator=(const KeptUnlessDropped&) = delete;
    ~KeptUnlessDropped() {
        if (!log_) return;
        document_.edits = std::move(*log_);
        document_.pdf = std::move(pdf_);
    }

    void replace(EditLog log, std::unique_ptr<pdf::PdfDocument> pdf) {
        log_ = std::exchange(document_.edits, std::move(log));
        pdf_ = std::exchange(document_.pdf, std::move(pdf));
    }
    void drop() { log_.reset(); }

private:
    OpenDocument& document_;
    std::optional<EditLog> log_;
    std::unique_ptr<pdf::PdfDocument> pdf_;
};

}  // namespace

Done apply_to_document(OpenDocument& document, const Edit& edit, const FontSet* fonts) {
    ++document.revision;
    PageIdentities pages = page_identities(document);
    std::unique_ptr<pdf::PdfDocument> changed = pdf::copy_document(*document.pdf);
    EditTarget target{*changed, pages};
    if (Done done = apply_edit(target, edit, EditServices{fonts}); !done) return done;
    document.pdf = std::move(changed);
    return {};
}

void record_step(OpenDocument& document, Step step) {
    document.edits.append(std::move(step));
    if (document.edits.steps_past_checkpoint() < EditLog::kStepsPerCheckpoint) return;
    document.edits.keep_checkpoints(
        {Checkpoint{document.edits.steps().size(), pdf::copy_document(*document.pdf), page_identities(document)}});
}

Done rebuild_document_pdf(OpenDocument& document, const FontSet* fonts) {
    ++document.revision;
    VELKORA_TRY(auto replay, replay_log(document.edits, document.source_bytes, document.edits.newest_checkpoint(),
                                        ReplayWay{EditServices{fonts}}));
    document.pdf = std::move(replay.pdf);
    document.edits.keep_checkpoints(std::move(replay.checkpoints));
    return {};
}

Done replay_from_source(OpenDocument& document, const FontSet* fonts, ReplayReads reads) {
    ++document.revision;
    VELKORA_TRY(auto replay, replay_log(document.edits, document.source_bytes, nullptr,
                                        ReplayWay{EditServices{fonts}, reads, false}));
    document.pdf = std::move(replay.pdf);
    return {};
}

Done change_without_word_edit(OpenDocument& document, std::uint64_t sequence, const FontSet* fonts,
                              const std::function<Done()>& change) {
    return change_without_word_edits(document, std::span<const std::uint64_t>(&sequence, 1), fonts, change);
}

Done change_without_word_edits(OpenDocument& document, std::span<const std::uint64_t> sequences, const FontSet* fonts,
                               const std::function<Done()>& change) {
    EditLog without = document.edits;
    bool withdrawn = false;
    for (const std::uint64_t sequence : sequences) withdrawn |= without.withdraw(sequence).has_value();
    if (!withdrawn) return change();
    ++document.revision;
    VELKORA_TRY(auto replay, replay_log(without, document.source_bytes, without.newest_checkpoint(),
                                        ReplayWay{EditServices{fonts}}));
    without.keep_checkpoints(std::move(replay.checkpoints));

    KeptUnlessDropped before(document);
    before.replace(std::move(without), std::move(replay.pdf));
    if (Done done = change(); !done) return done;
    before.drop();
    return {};
}

void take_back_edits(OpenDocument& document, const Step& step) {
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        std::visit([&document](const auto& kind) { take_back(document, kind); }, *edit);
}

}  // namespace velkora
