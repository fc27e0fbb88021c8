#include "velkora-pdf/content.hpp"

#include <iterator>

#include "velkora-pdf/limits.hpp"

#include "nesting_level.hpp"

namespace velkora::pdf {

namespace {

using detail::NestingLevel;

// A scalar operand value for the token, when it is one.
std::optional<PdfObject> scalar_value(PdfToken& token) {
    switch (token.kind) {
        case TokenKind::Integer: return PdfObject::make_integer(token.integer);
        case TokenKind::Real: return PdfObject::make_real(token.real);
        case TokenKind::String: return PdfObject::make_string(std::move(token.bytes));
        case TokenKind::Name: return PdfObject::make_name(std::move(token.bytes));
        case TokenKind::Keyword: {
            // Compared as views, whose lengths are compared first: most keywords of a content
            // stream are operators of one or two letters.
            const std::string_view word = token.bytes;
            if (word == "true") return PdfObject::make_boolean(true);
            if (word == "false") return PdfObject::make_boolean(false);
            if (word == "null") return PdfObject{};
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool nesting_full(const PdfCursor& cursor) { return cursor.depth >= kMaxNestingDepth; }

// Skips an array or dictionary nested too deep, its opening bracket already read: brackets of
// either kind are counted until they balance or the data ends. No recursion.
void skip_nested(PdfCursor& cursor) {
    std::uint64_t open = 1;
    while (open > 0) {
        auto token = next_token(cursor);
        if (!token) {
            ++cursor.skipped;
            continue;
        }
        switch (token->kind) {
            case TokenKind::ArrayOpen:
            case TokenKind::DictOpen: ++open; break;
            case TokenKind::ArrayClose:
            case TokenKind::DictClose: --open; break;
            case TokenKind::Eof: return;
            default: break;
        }
    }
}

// An array or dictionary value whose opening token has just been read; none when it was too deep
// and has been skipped.
std::optional<PdfObject> nested_value(PdfCursor& cursor, TokenKind opening) {
    if (nesting_full(cursor)) {
        skip_nested(cursor);
        return std::nullopt;
    }
    if (opening == TokenKind::ArrayOpen) return PdfObject::make_array(parse_content_array(cursor).value);
    return PdfObject::make_dictionary(parse_content_dict(cursor));
}

// After "ID": the cursor moves past the first "EI" that has whitespace before it and whitespace
// or the end of the data after it; to the end of the data when there is none.
void skip_inline_image_data(PdfCursor& cursor) {
    const std::string_view data = cursor.data;
    const std::size_t from = static_cast<std::size_t>(cursor.position);
    cursor.position = data.size();
    if (data.size() - from < 3) return;
    for (std::size_t k = data.find("EI", from + 1); k != std::string_view::npos; k = data.find("EI", k + 1)) {
        const bool space_before = is_pdf_whitespace(static_cast<unsigned char>(data[k - 1]));
        const bool space_after = k + 2 == data.size() || is_pdf_whitespace(static_cast<unsigned char>(data[k + 2]));
        if (space_before && space_after) {
            cursor.position = k + 2;
            return;
        }
    }
}

// After "BI": tokens up to "ID" are thrown away, then the image data is skipped. A lexical error
// or the end of the data ends the image where the cursor stands.
void skip_inline_image(PdfCursor& cursor) {
    while (true) {
        auto token = next_token(cursor);
        if (!token) ++cursor.skipped;
        if (!token || token->kind == TokenKind::Eof) return;
        if (token->is_keyword("ID")) {
            skip_inline_image_data(cursor);
            return;
        }
    }
}

}  // namespace

ContentArray parse_content_array(PdfCursor& cursor) {
    NestingLevel level(cursor);
    ContentArray result;
    while (true) {
        skip_whitespace_and_comments(cursor);
        const std::uint64_t start = cursor.position;
        auto token = next_token(cursor);
        if (!token) {
            ++cursor.skipped;
            continue;
        }
        std::optional<PdfObject> element;
        switch (token->kind) {
            case TokenKind::ArrayClose:
            case TokenKind::Eof: return result;
            case TokenKind::ArrayOpen:
            case TokenKind::DictOpen: element = nested_value(cursor, token->kind); break;
            case TokenKind::Keyword:
                element = scalar_value(*token);
                if (!element) {
                    cursor.position = start;  // an operator ends the array and is read next
                    return result;
                }
                break;
            default: element = scalar_value(*token); break;
        }
        if (element && result.value.size() < kMaxContentArrayElements) {
            result.value.push_back(std::move(*element));
            result.element_ranges.push_back(ByteRange{start, cursor.position});
        }
    }
}

PdfDictionary parse_content_dict(PdfCursor& cursor) {
    NestingLevel level(cursor);
    PdfDictionary dict;
    while (true) {
        auto token = next_token(cursor);
        if (!token) {
            ++cursor.skipped;
            continue;
        }
        if (token->kind == TokenKind::DictClose || token->kind == TokenKind::Eof) return dict;
        if (token->kind != TokenKind::Name) continue;  // not a key: skipped

        auto value_token = next_token(cursor);
        if (!value_token) {  // the key is dropped
            ++cursor.skipped;
            continue;
        }
        std::optional<PdfObject> value;
        switch (value_token->kind) {
            case TokenKind::DictClose: return dict;
            case TokenKind::Integer:
            case TokenKind::Real:
            case TokenKind::String:
            case TokenKind::Name: value = scalar_value(*value_token); break;
            case TokenKind::ArrayOpen:
            case TokenKind::DictOpen:
                value = nested_value(cursor, value_token->kind);
                if (!value) continue;
                break;
            default: value = PdfObject{}; break;  // keywords, brackets, braces, the end
        }
        dict.insert(std::move(token->bytes), std::move(*value));
    }
}

namespace {

// The operations from `start_at` on, each lent to `visit` in turn in one ContentOp that the next
// one overwrites; `visit` answers whether to go on. The visitor may move from the operation.
// Answers how many unreadable tokens were skipped on the way.
template <typename Visit>
std::uint64_t read_content_ops(std::string_view content, std::uint64_t start_at, Visit visit) {
    PdfCursor cursor(content, start_at);
    ContentOp op;
    std::vector<ContentOperand>& pending = op.operands;
    const auto lend = [&](std::string name, std::uint64_t start) {
        op.range = ByteRange{pending.empty() ? start : pending.front().range.start, cursor.position};
        op.operator_name = std::move(name);
        const bool go_on = visit(op);
        pending.clear();
        return go_on;
    };
    while (true) {
        skip_whitespace_and_comments(cursor);
        const std::uint64_t start = cursor.position;
        auto token = next_token(cursor);
        if (!token) {  // the lexer has moved past the broken bytes
            ++cursor.skipped;
            continue;
        }
        if (pending.size() >= kMaxPendingContentOperands) pending.clear();
        switch (token->kind) {
            case TokenKind::Eof: return cursor.skipped;
            case TokenKind::ArrayOpen: {
                ContentArray array = parse_content_array(cursor);
                pending.push_back(ContentOperand{PdfObject::make_array(std::move(array.value)),
                                                 ByteRange{start, cursor.position}, std::move(array.element_ranges)});
                continue;
            }
            case TokenKind::DictOpen:
                pending.push_back(ContentOperand{
                    PdfObject::make_dictionary(parse_content_dict(cursor)), ByteRange{start, cursor.position}, {}});
                continue;
            case TokenKind::ArrayClose:
            case TokenKind::DictClose:
            case TokenKind::BraceOpen:
            case TokenKind::BraceClose: continue;
            default: break;
        }
        if (auto value = scalar_value(*token)) {
            pending.push_back(ContentOperand{std::move(*value), ByteRange{start, cursor.position}, {}});
            continue;
        }
        // An operator keyword.
        if (std::string_view(token->bytes) == "BI") {
            pending.clear();
            skip_inline_image(cursor);
        }
        if (!lend(std::move(token->bytes), start)) return cursor.skipped;
    }
}

}  // namespace

std::uint64_t for_each_content_op(std::string_view content, const std::function<bool(ContentOp&)>& visit) {
    return read_content_ops(content, 0, visit);
}

std::vector<ContentOp> parse_content_ops(std::string_view content) {
    return parse_content_ops_from(content, 0, [](std::uint64_t) { return false; });
}

std::vector<ContentOp> parse_content_ops_from(std::string_view content, std::uint64_t start_at,
                                              const std::function<bool(std::uint64_t end)>& stop) {
    std::vector<ContentOp> ops;
    read_content_ops(content, start_at, [&](ContentOp& op) {
        // Each operation gets a list of its exact size.
        ops.push_back(ContentOp{std::move(op.operator_name),
                                std::vector<ContentOperand>(std::make_move_iterator(op.operands.begin()),
                                                            std::make_move_iterator(op.operands.end())),
                                op.range});
        return !stop(op.range.end);
    });
    return ops;
}

}  // namespace velkora::pdf
