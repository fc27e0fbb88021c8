/*
 * Turns a document, or a comparison of two documents, into the prompt text and JSON messages of a
 * chat request. The profile's context window is divided into shares for the history and for the
 * document text. build_context_text renders the subject for its share, build_system_prompt puts
 * the rules in front of it, and trim_history drops the oldest turns until the rest fits. The
 * remaining functions shape single messages. Lengths measured here are code points, so a Cyrillic
 * letter counts as one although it takes two bytes.
 */
#include "velkora-ai/turn_messages.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velkora-ai/tools.hpp"
#include "velkora-json/json_text.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

constexpr std::string_view kBaseText =
    "Ты — ИИ-ассистент в редакторе PDF «Велкора». Отвечай по-русски, коротко и по делу, как опытный юрист и "
    "делопроизводитель. Опирайся только на текст документа: если нужного в документе нет, так и скажи, ничего не "
    "выдумывай. Суммы, даты, реквизиты и названия переписывай точно, как в документе.";

// Tool names and the label form are plain text here, so nothing at build time ties them to the
// tools or to the labels on rendered blocks. A rename there has to be repeated in this string, and
// likewise in kComparisonRules.
constexpr std::string_view kDocumentRules =
    "Документ разбит на блоки с метками вида [стр. 3, b12]. После каждого утверждения ставь метку блока, откуда оно "
    "взято, в том же виде: [стр. 3, b12]; несколько мест — несколькими метками. Человек нажимает на метку и попадает в "
    "это место документа. Если текста недостаточно, читай документ инструментами read_pages, read_blocks и search. "
    "Меняй документ только через propose_edits: человек увидит список «было → стало» и сам решит, применять ли. "
    "«Было» копируй из блока точно; не предлагай правки, о которых не просили. Не утверждай, что правки внесены, — их "
    "вносит человек. Действия над документом — удалить, переставить или повернуть страницы, вставить пустую, затереть "
    "текст навсегда (персональные данные, реквизиты), извлечь страницы в файл, открыть печать, сканирование или "
    "установку пароля — предлагай через propose_actions: человек подтвердит их сам. Пароль ты не задаёшь и не "
    "спрашиваешь.";

constexpr std::string_view kComparisonRules =
    "Перед тобой сравнение двух редакций документа: A — «было», B — «стало». Изменения пронумерованы метками [изм. "
    "N]. Объясняй изменения по существу, а не пословно: не «заменено слово 10 на 30», а «срок оплаты вырос с 10 до 30 "
    "дней». Группируй связанные изменения, отмечай важное для сторон: суммы, сроки, предмет, стороны, "
    "ответственность, порядок расторжения. После каждого утверждения ставь метку изменения [изм. N], чтобы человек мог "
    "перейти к нему. Мелкие правки пунктуации и регистра упоминай, только если спросят. Для подробностей пользуйся "
    "list_changes, get_change, read_pages и search.";

constexpr std::string_view kNoTools = "Инструменты недоступны: весь доступный текст приведён ниже.";

// A window below kMinContextTokens, zero included, is raised to it. The product is cut to a whole
// number: a window of 10000 above that minimum, a share of 0.25 and 3 characters per token would
// give 7500.
std::size_t budget(const Profile& profile, double share) {
    const double window = std::max(profile.context_window, kMinContextTokens);
    return static_cast<std::size_t>(window * share * kCharsPerToken);
}

std::string document_context(const AiDocument& document, std::size_t budget, bool tools_usable) {
    std::string out = fmt::format("Документ «{}»: страниц {}, блоков {}.", document.name, document.page_count,
                                  document.blocks.size());
    if (!document.pending_pages.empty()) {
        std::string pages;
        for (std::size_t i = 0; i < document.pending_pages.size(); ++i) {
            if (i > 0) pages += ", ";
            // Page indexes are stored from zero but shown from one, so {0, 4} reads "1, 5".
            pages += fmt::format("{}", document.pending_pages[i] + 1);
        }
        out += fmt::format(" Страницы {} ещё распознаются, их текста пока нет.", pages);
    }
    // Checked after the pending pages are named, so a scan with no recognised text yet reports
    // both facts.
    if (document.blocks.empty()) return out + " Текста в документе не найдено.";
    const RenderedBlocks rendered = render_document_text(document, budget);
    // A table of contents is enough only when the model can fetch the rest itself. Without tools
    // the shortened text is sent, since it is all the model will get.
    if (rendered.truncated && tools_usable) {
        return out + " Документ большой, ниже только оглавление; текст читай инструментами.\n\n" +
               document_info_text(document);
    }
    return out + "\n\nТекст документа:\n" + rendered.text;
}

bool is_plain_change(const compare::CompareChange& change) { return !change.ocr_doubt && !change.minor; }

// Lists changes in two passes over the same vector: plain ones first, then minor and doubtful
// ones, so a tight budget costs the least important lines. If changes 1 and 3 of five are minor,
// the order is 2, 4, 5, 1, 3.
std::string comparison_context(const ComparisonContext& comparison, std::size_t budget) {
    const compare::CompareStats& s = comparison.result.summary;
    const auto& changes = comparison.result.changes;
    // The share is rounded to a whole percent, with ties going to the even number in the default
    // rounding mode: 0.876 gives 88, 0.125 gives 12.
    std::string out = fmt::format(
        "Было (A): «{}», стало (B): «{}». Сходство {} %. Изменений {}: вставок {}, удалений {}, замен {}, перемещений "
        "{}, "
        "мелких {}, сомнительных (ошибки распознавания) {}.\n\nИзменения:\n",
        comparison.a.name, comparison.b.name, static_cast<long long>(std::nearbyint(s.similarity * 100.0)),
        changes.size(), s.inserted, s.deleted, s.replaced, s.moved, s.minor, s.doubtful);
    std::size_t chars = text::code_point_count(out);
    std::size_t written = 0;
    for (const bool plain_pass : {true, false}) {
        for (const compare::CompareChange& change : changes) {
            if (is_plain_change(change) != plain_pass) continue;
            const std::string line = format_change_line(change);
            const std::size_t line_chars = text::code_point_count(line);
            // The first line that doesn't fit ends both passes, even if a later one is shorter.
            // With two of five changes written the note says 3 remain; the note itself comes on
            // top of the budget.
            if (chars + line_chars > budget) {
                return out + fmt::format("… ещё {} изменений: смотри list_changes.\n", changes.size() - written);
            }
            out += line;
            out.push_back('\n');
            chars += line_chars + 1;
            ++written;
        }
    }
    return out;
}

}  // namespace

std::size_t history_budget(const Profile& profile) { return budget(profile, kHistoryShare); }

std::size_t text_budget(const Profile& profile, bool tools_usable) {
    return budget(profile, tools_usable ? kTextShareWithTools : kTextShareWithoutTools);
}

// The comparison is dereferenced unchecked, so a context without a document must hold one.
std::string build_context_text(const TurnContext& context, std::size_t budget, bool tools_usable) {
    if (const AiDocument* document = context.document()) return document_context(*document, budget, tools_usable);
    return comparison_context(*context.comparison(), budget);
}

std::string build_system_prompt(const TurnContext& context, std::string_view context_text, bool tools_usable,
                                std::string_view profile_system_prompt) {
    std::string out(kBaseText);
    out += "\n\n";
    out += context.document() != nullptr ? kDocumentRules : kComparisonRules;
    if (!tools_usable) {
        out += "\n\n";
        out += kNoTools;
    }
    // A prompt of white space alone counts as absent and adds no heading.
    const std::string_view extra = text::trim_white_space(profile_system_prompt);
    if (!extra.empty()) {
        out += "\n\nДополнительные указания:\n";
        out += extra;
    }
    out += "\n\n";
    out += context_text;
    return out;
}

// Measures the serialized message, so keys, quotes and braces count along with the content.
std::size_t display_char_count(const json& value) { return text::code_point_count(dump_json(value)); }

// Drops whole turns from the front. With user 40, assistant 30, tool 20, user 50, assistant 10 and
// a budget of 100, the total of 150 falls to 110, then 80 and 60, and the second turn remains. The
// inner loop goes on below the budget so that no answer or tool result is left without its
// question. A last turn that is too large goes as well, leaving an empty history.
std::vector<json> trim_history(const std::vector<json>& history, std::size_t budget) {
    std::vector<std::size_t> counts;
    counts.reserve(history.size());
    std::size_t total = 0;
    for (const json& message : history) {
        counts.push_back(display_char_count(message));
        total += counts.back();
    }
    const auto lower = [&](std::size_t i) { total = counts[i] > total ? 0 : total - counts[i]; };
    // Whether the message is an object whose "role" is a text other than "user".
    const auto follows_its_question = [](const json& message) {
        if (!message.is_object()) return false;
        const auto role = message.find("role");
        return role != message.end() && role->is_string() && *role != "user";
    };
    std::size_t first = 0;
    while (first < history.size() && total > budget) {
        lower(first++);
        while (first < history.size() && follows_its_question(history[first])) lower(first++);
    }
    return std::vector<json>(history.begin() + static_cast<std::ptrdiff_t>(first), history.end());
}

// tool_calls is added only when there are calls, while content is present even when empty. Each id
// must come back in tool_result_json, which is how a result is matched to its call.
json assistant_message_json(const ChatReply& reply) {
    json message = {{"role", "assistant"}, {"content", reply.content}};
    if (!reply.tool_calls.empty()) {
        json calls = json::array();
        for (const ToolCall& call : reply.tool_calls) {
            calls.push_back({{"id", call.id},
                             {"type", "function"},
                             {"function", {{"name", call.name}, {"arguments", call.arguments}}}});
        }
        message["tool_calls"] = std::move(calls);
    }
    return message;
}

json user_message_json(std::string_view text) { return {{"role", "user"}, {"content", text}}; }

json tool_result_json(std::string_view call_id, std::string_view text) {
    return {{"role", "tool"}, {"tool_call_id", call_id}, {"content", text}};
}

// The page number is printed as given, without the +1 that document_context applies to pending
// pages.
json picture_message_sent(std::uint64_t page, std::string_view data_url) {
    return {{"role", "user"},
            {"content", json::array({json{{"type", "text"}, {"text", fmt::format("Картинка страницы {}.", page)}},
                                     json{{"type", "image_url"}, {"image_url", {{"url", data_url}}}}})}};
}

// Text-only counterpart of picture_message_sent: without the data URL, a kept picture takes only a
// few characters of the history budget.
json picture_message_stored(std::uint64_t page) {
    return {{"role", "user"}, {"content", fmt::format("(картинка страницы {} была показана модели)", page)}};
}

}  // namespace velkora::ai
