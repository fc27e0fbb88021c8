// The tool definitions sent with a request. Every text is part of what the model knows of the
// tools; the dispatch answers exactly these names and reads exactly these parameters.

#include "velkora-ai/tools.hpp"

namespace velkora::ai {
namespace {

using nlohmann::json;

// The JSON library takes a brace list as an object when each element is a pair starting with a
// string, so the doubled braces give {"type": "integer"} and not a nested array.
json property(std::string_view type) { return json{{"type", type}}; }

json described(std::string_view type, std::string_view description) {
    return json{{"type", type}, {"description", description}};
}

// For "string" with "a" and "b" this gives {"type": "string", "enum": ["a", "b"]}. The array is
// created first, so an empty list of values still yields an array and not null.
json with_enum(std::string_view type, std::initializer_list<std::string_view> values) {
    json out = property(type);
    out["enum"] = json::array();
    for (const std::string_view v : values) out["enum"].push_back(v);
    return out;
}

json array_of(json items) { return json{{"type", "array"}, {"items", std::move(items)}}; }

// A parameter schema; "required" only when something is required.
json object_schema(json properties, std::initializer_list<std::string_view> required) {
    // The properties must come in as a JSON object. The names in "required" are not checked
    // against them, so a renamed parameter has to be changed in both arguments.
    json out = {{"type", "object"}, {"properties", std::move(properties)}};
    if (required.size() > 0) {
        out["required"] = json::array();
        for (const std::string_view name : required) out["required"].push_back(name);
    }
    return out;
}

// The tool takes no parameters, and json::object() says so explicitly: an empty brace list would
// make the properties null instead of {}.
json document_info() {
    return tool_definition("document_info",
                           "Сведения о документе и оглавление: заголовки и первые строки страниц с номерами блоков.",
                           object_schema(json::object(), {}));
}

// Pages count from 1 and both ends are included, so from 2 to 4 asks for three pages. Neither end
// has a default in the schema, as both are required.
json read_pages() {
    return tool_definition("read_pages", "Текст страниц документа по блокам с метками [стр. N, bK].",
                           object_schema({{"from", described("integer", "первая страница, с 1")},
                                          {"to", described("integer", "последняя страница, включительно")}},
                                         {"from", "to"}));
}

json read_blocks() {
    return tool_definition("read_blocks", "Текст блоков по номерам.",
                           object_schema({{"ids", array_of(property("integer"))}}, {"ids"}));
}

json search() {
    return tool_definition(
        "search",
        "Поиск слова или фразы без учёта регистра, пунктуации и различия ё/е. Возвращает блоки с кусочком текста.",
        object_schema({{"query", property("string")}}, {"query"}));
}

json view_page() {
    return tool_definition(
        "view_page", "Посмотреть картинку страницы: печати, подписи, рукописное, таблицы, плохо распознанный скан.",
        object_schema({{"page", described("integer", "страница, с 1")}}, {"page"}));
}

// One schema covers all nine kinds, so only "kind" can be required. Which other fields a kind
// needs is told in the description alone, as in {"kind": "rotate_pages", "pages": [2], "degrees":
// 90}. A new kind therefore has to go into both the enum and the text.
json propose_actions() {
    const json action = object_schema(
        {{"kind", with_enum("string", {"delete_pages", "move_pages", "rotate_pages", "insert_blank_page", "redact",
                                       "extract_pages", "print", "scan", "protect"})},
         {"pages", array_of(property("integer"))},
         {"to", property("integer")},
         {"degrees", property("integer")},
         {"text", property("string")},
         {"block", property("integer")},
         {"reason", property("string")}},
        {"kind"});
    // The text tells the model to number pages as they are before any of the actions: after
    // deleting page 2, the former page 5 is still called 5. It also gives "to" two meanings, the
    // page to insert before for move_pages and the page to insert after for insert_blank_page, so
    // leaving it out means the end for one and the start for the other.
    return tool_definition(
        "propose_actions",
        "Предложить действия над документом. Человек увидит список и сам решит, выполнять ли. Номера страниц — с 1, "
        "как в документе сейчас (до всех действий). Виды: delete_pages (pages), move_pages (pages, to — перед какой "
        "страницей; без to — в конец), rotate_pages (pages, degrees: 90/180/270 по часовой), insert_blank_page (to "
        "— после какой; без to — в начало), redact — затереть текст навсегда (text: точный текст из документа, block "
        "— номер блока, без него — все вхождения), extract_pages (pages — в новый файл, путь выберет человек), print "
        "(открыть печать), scan (открыть сканирование), protect (поставить пароль: его введёт человек, ты пароль не "
        "задаёшь и не спрашиваешь).",
        object_schema({{"actions", array_of(action)}}, {"actions"}));
}

// "block" is left out of the required names on purpose of the text below: an edit without it is
// offered for every occurrence of the old text, while one with it is limited to that block.
json propose_edits() {
    const json edit = object_schema({{"block", property("integer")},
                                     {"old", property("string")},
                                     {"new", property("string")},
                                     {"reason", property("string")}},
                                    {"old", "new"});
    return tool_definition(
        "propose_edits",
        "Предложить правки текста. Человек увидит список «было → стало» и сам решит, применять ли. Каждая правка: "
        "номер блока, точный текст «было» из этого блока (одно или несколько слов подряд) и «стало». Без номера "
        "блока правка применяется ко всем вхождениям «было» в документе.",
        object_schema({{"edits", array_of(edit)}}, {"edits"}));
}

// Nothing is required, so a call with no arguments is valid. The number N in the labels this tool
// describes is what get_change takes as its id.
json list_changes() {
    return tool_definition("list_changes", "Список изменений между «было» (A) и «стало» (B) с метками [изм. N].",
                           object_schema({{"kind", with_enum("string", {"all", "insert", "delete", "replace", "move"})},
                                          {"from", described("integer", "с какого изменения, с 1")},
                                          {"limit", property("integer")}},
                                         {}));
}

json get_change() {
    return tool_definition(
        "get_change", "Изменение целиком с окружающим текстом обеих редакций.",
        object_schema({{"id", described("integer", "номер изменения N из метки [изм. N]")}}, {"id"}));
}

// Shares the name "read_pages" with the tool for a single document but also requires a side. The
// two must not be sent together, which tool_catalogue ensures by returning either the comparison
// set or the document set.
json read_side_pages() {
    return tool_definition(
        "read_pages", "Текст страниц одной из редакций: side = a (было) или b (стало).",
        object_schema(
            {{"side", with_enum("string", {"a", "b"})}, {"from", property("integer")}, {"to", property("integer")}},
            {"side", "from", "to"}));
}

// Has the same name as the search over a single document, with the side as an extra required
// parameter, so the name alone does not tell which parameters to expect.
json search_side() {
    return tool_definition(
        "search", "Поиск фразы в одной из редакций.",
        object_schema({{"side", with_enum("string", {"a", "b"})}, {"query", property("string")}}, {"side", "query"}));
}

}  // namespace

// Wraps the schema in the function-tool form, with the name, description and parameters one level
// down under "function". Every definition in the catalogue is built here, so a change of this form
// reaches them all.
json tool_definition(std::string_view name, std::string_view description, const json& parameters) {
    return json{{"type", "function"},
                {"function", {{"name", name}, {"description", description}, {"parameters", parameters}}}};
}

// A comparison takes precedence: its four tools are returned whatever the two flags say. For a
// single document there are four basic tools, five with vision, six with proposals and seven with
// both.
std::vector<json> tool_catalogue(const TurnContext& context, bool vision, bool allow_proposals) {
    if (context.comparison() != nullptr) return {list_changes(), get_change(), read_side_pages(), search_side()};
    std::vector<json> tools = {document_info(), read_pages(), read_blocks(), search()};
    if (vision) tools.push_back(view_page());
    // The two proposal tools come and go together, so without this flag the model is offered no
    // tool for suggesting changes.
    if (allow_proposals) {
        tools.push_back(propose_actions());
        tools.push_back(propose_edits());
    }
    return tools;
}

}  // namespace velkora::ai
