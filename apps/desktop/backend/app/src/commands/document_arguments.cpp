#include <fmt/format.h>

#include "velkora/compare/sides.hpp"

namespace velkora {
namespace {

using Error = std::unexpected<std::string>;

Error invalid_type(const Json& value, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", describe_json(value), expected));
}

}  // namespace

std::expected<SourceDto, std::string> deserialize_source_dto(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum SourceDto");
    if (!value.contains("kind")) return Error("missing field `kind`");
    const Json& kind = value.at("kind");
    if (!kind.is_string()) return invalid_type(kind, "variant identifier");
    const std::string tag = kind.get<std::string>();
    if (tag == "document") {
        if (!value.contains("id")) return Error("missing field `id`");
        const Json& id = value.at("id");
        if (const auto number = json_unsigned(id)) return DocumentSource{*number};
        if (id.is_number_integer())
            return Error(fmt::format("invalid value: integer `{}`, expected u64", id.get<std::int64_t>()));
        return invalid_type(id, "u64");
    }
    if (tag == "file") {
        if (!value.contains("path")) return Error("missing field `path`");
        const Json& path = value.at("path");
        if (!path.is_string()) return invalid_type(path, "a string");
        return FileSource{path.get<std::string>()};
    }
    return Error(fmt::format("unknown variant `{}`, expected `document` or `file`", tag));
}

Json compare_side_json(const CompareSide& side) {
    Json out = Json::object();
    out["name"] = side.name;
    out["path"] = side.path;
    out["docId"] = side.doc_id ? Json(*side.doc_id) : Json(nullptr);
    out["pages"] = side.pages;
    out["format"] = side.format;
    out["pageCount"] = side.page_count;
    out["closed"] = side.closed;
    out["ocrDone"] = side.ocr_done;
    out["ocrTotal"] = side.ocr_total;
    out["ocrFailed"] = side.ocr_failed;
    return out;
}

std::string models_not_loaded_text() { return "модели не загружены"; }

}  // namespace velkora
