/*
 * Renders the result of a comparison as a Markdown report in Russian. render_compare_markdown
 * writes the names and totals, stops there when the documents are identical, and otherwise adds a
 * section for each change, titled with the help of change_label and change_place_text.
 */
#include <cfenv>
#include <cmath>

#include <fmt/format.h>

#include "velkora-compare/report.hpp"

namespace velkora::compare {

// The order of the tests is the priority: a doubtful recognition hides the minor kind, and a minor
// kind hides the kind of change.
std::string change_label(const CompareChange& change) {
    if (change.ocr_doubt) return "возможно ошибка распознавания";
    if (change.minor == MinorKind::Punct) return "пунктуация";
    if (change.minor == MinorKind::Case) return "регистр";
    switch (change.kind) {
        case ChangeKind::Insert: return "вставка";
        case ChangeKind::Delete: return "удаление";
        case ChangeKind::Replace: return "замена";
        case ChangeKind::Move: return "перемещение";
    }
    return "замена";
}

// Prefers a place on the b side and falls back to the a side; with no place the text is empty. A
// page, when known, wins over the line. Both are stored from zero, so page 0 prints as 1.
std::string change_place_text(const CompareChange& change) {
    const TokenPlace* place = change.b      ? &change.b->first
                              : change.b_at ? &*change.b_at
                              : change.a    ? &change.a->first
                                            : nullptr;
    if (place == nullptr) return {};
    if (place->page) return fmt::format("стр. {}", *place->page + 1);
    return fmt::format("строка {}", place->line + 1);
}

// With halves going to even, 0.125 gives 12.5 and then 12, while 0.375 gives 37.5 and then 38.
// nearbyint follows the current rounding mode, so the mode is set for the call and the caller's
// mode is put back afterwards.
std::int64_t similarity_percent(double similarity) {
    // The default rounding of the floating-point environment sends halves to the even neighbour.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(similarity * 100.0);
    std::fesetround(mode);
    return static_cast<std::int64_t>(rounded);
}

std::string render_compare_markdown(const CompareResult& result, const std::string& name_a, const std::string& name_b) {
    const CompareStats& s = result.summary;
    std::string out = "# Сравнение документов\n\n";
    out += fmt::format("- Было: {}\n- Стало: {}\n", name_a, name_b);
    out += fmt::format("- Сходство: {} % (совпало слов {} из {} и {})\n", similarity_percent(s.similarity), s.matched,
                       s.tokens_a, s.tokens_b);
    if (s.identical) return out + "\nРазличий нет.\n";
    out += fmt::format(
        "- Изменений: {} (вставок {}, удалений {}, замен {}, перемещений {}, мелких {}, сомнительных {})\n",
        result.changes.size(), s.inserted, s.deleted, s.replaced, s.moved, s.minor, s.doubtful);
    out += "\n## Изменения\n\n";
    for (const CompareChange& change : result.changes) {
        out += fmt::format("### {}. {} ({})\n\n", change.id + 1, change_label(change), change_place_text(change));
        // The leading context line is written when either side has context, so it may be a bare
        // ellipsis if only the trailing context exists.
        if (!change.before.empty() || !change.after.empty()) out += fmt::format("…{}\n\n", change.before);
        if (change.a) out += fmt::format("- Было: ~~{}~~\n", change.a->text);
        if (change.b) out += fmt::format("- Стало: **{}**\n", change.b->text);
        if (!change.after.empty()) out += fmt::format("\n{}…\n", change.after);
        out += "\n";
    }
    return out;
}

}  // namespace velkora::compare
