/*
 * Builds PDF objects from the tokens of next_token by recursive descent, and reads whole indirect
 * objects around them. parse_object and parse_next_object start an ObjectParser on one token, and
 * it recurses through arrays and dictionaries. parse_indirect_object_outline reads the number,
 * generation and "obj", then the body; for a dictionary followed by "stream" it asks
 * find_stream_body for the byte range, and parse_indirect_object copies those bytes into the
 * object. One PdfCursor is shared throughout: taking a token moves it on, and lookahead has to
 * restore its position by hand.
 */
#include "velkora-pdf/parser.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "nesting_level.hpp"

namespace velkora::pdf {

namespace {

using detail::NestingLevel;

constexpr std::string_view kEndstream = "endstream";

std::unexpected<PdfError> syntax_error(std::uint64_t offset, std::string text) {
    return std::unexpected(PdfError::syntax(offset, std::move(text)));
}

// One instance serves one outermost object. Arrays and dictionaries inside it recurse through the
// same instance, which is how too_deep_ reaches the outer levels.
class ObjectParser {
public:
    explicit ObjectParser(PdfCursor& cursor) : cursor_(cursor) {}

    std::expected<PdfObject, PdfError> object(PdfToken first) {
        // The caller has already read `first`, so this position, and the offset of errors built
        // from it, lies after that token.
        const std::uint64_t entry = cursor_.position;
        switch (first.kind) {
            case TokenKind::Integer: return integer_or_reference(first.integer);
            case TokenKind::Real: return PdfObject::make_real(first.real);
            case TokenKind::String: return PdfObject::make_string(std::move(first.bytes));
            case TokenKind::Name: return PdfObject::make_name(std::move(first.bytes));
            // Any other word is a syntax error here. Inside an array that costs one element; as a
            // dictionary value it fails the dictionary.
            case TokenKind::Keyword:
                if (first.bytes == "true") return PdfObject::make_boolean(true);
                if (first.bytes == "false") return PdfObject::make_boolean(false);
                if (first.bytes == "null") return PdfObject{};
                return syntax_error(entry, "неожиданное слово");
            case TokenKind::ArrayOpen: return array(entry);
            case TokenKind::DictOpen: return dictionary(entry);
            case TokenKind::Eof: return syntax_error(entry, "неожиданный конец файла");
            default: return syntax_error(entry, fmt::format("неожиданная лексема: {}", token_kind_words(first)));
        }
    }

private:
    // "n g R" with both numbers non-negative is a reference; otherwise the cursor goes back to
    // just after n. Errors met while looking ahead are dropped.
    PdfObject integer_or_reference(std::int64_t n) {
        // In "[1 2 3]" the lookahead after 1 reads 2 and then 3, finds no R, and must come back
        // here, or 2 and 3 would be lost. "12 0 R" is consumed whole and gives a reference to
        // object 12.
        const std::uint64_t after_n = cursor_.position;
        if (n >= 0) {
            auto generation = next_token(cursor_);
            if (generation && generation->kind == TokenKind::Integer && generation->integer >= 0) {
                auto r = next_token(cursor_);
                if (r && r->is_keyword("R")) {
                    return PdfObject::make_reference(
                        ObjectId{static_cast<std::uint32_t>(n),
                                 clamp_generation(static_cast<std::uint64_t>(generation->integer))});
                }
            }
        }
        cursor_.position = after_n;
        return PdfObject::make_integer(n);
    }

    std::expected<PdfObject, PdfError> array(std::uint64_t entry) {
        // The level stays alive until the function returns, so it spans the parsing of everything
        // nested in this array.
        NestingLevel level(cursor_);
        if (level.too_deep()) return nesting_error(entry);
        PdfArray items;
        while (true) {
            // A token that cannot be read ends the array with that error. Only elements that fail
            // after their first token was read can be dropped.
            VELKORA_TRY(PdfToken token, next_token(cursor_));
            switch (token.kind) {
                case TokenKind::ArrayClose: return PdfObject::make_array(std::move(items));
                // Stray closers and braces are ignored, so "[1 >> 2]" gives the two elements 1 and
                // 2.
                case TokenKind::DictClose:
                case TokenKind::BraceOpen:
                case TokenKind::BraceClose: continue;
                case TokenKind::Eof: return syntax_error(cursor_.position, "массив не закрыт");
                default: break;
            }
            // These words mean the array was never closed. Without this test they would count as
            // bad elements and be dropped, and the array would run on into the objects that
            // follow.
            if (token.is_keyword("endobj") || token.is_keyword("endstream"))
                return syntax_error(cursor_.position, "массив не закрыт");
            auto element = object(std::move(token));
            // Nesting errors are of the Syntax kind too, so the kind alone cannot tell them from a
            // droppable element; too_deep_ does.
            if (element) {
                items.push_back(std::move(*element));
            } else if (too_deep_ || element.error().kind() != PdfErrorKind::Syntax) {
                return element;
            }
            // Any other element that fails to parse is dropped and reading goes on after it.
        }
    }

    // Stricter than array(): a value that fails to parse fails the whole dictionary, since its key
    // would be left without a value.
    std::expected<PdfObject, PdfError> dictionary(std::uint64_t entry) {
        NestingLevel level(cursor_);
        if (level.too_deep()) return nesting_error(entry);
        PdfDictionary dict;
        while (true) {
            VELKORA_TRY(PdfToken token, next_token(cursor_));
            if (token.kind == TokenKind::Name) {
                // The token after a name is taken as its value whatever it is. In "<< /A >>" the
                // ">>" becomes the value of A, which object() rejects.
                VELKORA_TRY(PdfToken value_token, next_token(cursor_));
                VELKORA_TRY(PdfObject value, object(std::move(value_token)));
                dict.insert(std::move(token.bytes), std::move(value));
                continue;
            }
            if (token.kind == TokenKind::DictClose) return PdfObject::make_dictionary(std::move(dict));
            if (token.kind == TokenKind::Eof || token.is_keyword("endobj") || token.is_keyword("stream"))
                return syntax_error(cursor_.position, "словарь не закрыт");
            // Anything else in a key position is skipped.
        }
    }

    // Too deep a structure fails the whole object: dropping only the innermost level would
    // leave its closing brackets to be misread by the levels around it.
    std::unexpected<PdfError> nesting_error(std::uint64_t entry) {
        // Never reset, so each enclosing array passes the error up instead of dropping the
        // element.
        too_deep_ = true;
        return syntax_error(entry, "слишком глубокая вложенность");
    }

    PdfCursor& cursor_;
    bool too_deep_ = false;
};

bool is_non_negative_integer(const PdfToken& token) { return token.kind == TokenKind::Integer && token.integer >= 0; }

// Reads one token and puts the cursor back; whether it is that keyword. Lexical errors count
// as "no".
bool peek_keyword(PdfCursor& cursor, std::string_view keyword) {
    const std::uint64_t saved = cursor.position;
    auto token = next_token(cursor);
    // Restored before the result is looked at, so a failed read leaves the cursor where it was as
    // well.
    cursor.position = saved;
    return token && token->is_keyword(keyword);
}

}  // namespace

// `first` must already have been taken from the cursor; parsing goes on with the token after it.
std::expected<PdfObject, PdfError> parse_object(PdfCursor& cursor, PdfToken first) {
    return ObjectParser(cursor).object(std::move(first));
}

std::expected<PdfObject, PdfError> parse_next_object(PdfCursor& cursor) {
    VELKORA_TRY(PdfToken first, next_token(cursor));
    return parse_object(cursor, std::move(first));
}

std::expected<void, PdfError> expect_keyword(PdfCursor& cursor, std::string_view keyword) {
    // The error points to where the search for the keyword began. The cursor itself stays after
    // the wrong token on failure.
    const std::uint64_t before = cursor.position;
    VELKORA_TRY(PdfToken token, next_token(cursor));
    if (token.is_keyword(keyword)) return {};
    return syntax_error(before, fmt::format("ожидалось «{}», найдено: {}", keyword, token_kind_words(token)));
}

// Gives the object with the place of its stream bytes, not the bytes themselves, so a caller that
// needs only the structure pays for no copy. stream_data is set exactly when the object is a
// stream.
std::expected<IndirectObjectOutline, PdfError> parse_indirect_object_outline(PdfCursor& cursor,
                                                                             const LengthResolver& lengths) {
    const std::uint64_t start = cursor.position;
    VELKORA_TRY(PdfToken number, next_token(cursor));
    if (!is_non_negative_integer(number))
        return syntax_error(start, fmt::format("ожидался номер объекта, найдено: {}", token_kind_words(number)));
    VELKORA_TRY(PdfToken generation, next_token(cursor));
    if (!is_non_negative_integer(generation))
        return syntax_error(start,
                            fmt::format("ожидалось поколение объекта, найдено: {}", token_kind_words(generation)));
    VELKORA_TRY_VOID(expect_keyword(cursor, "obj"));

    IndirectObjectOutline result{ObjectId{static_cast<std::uint32_t>(number.integer),
                                          clamp_generation(static_cast<std::uint64_t>(generation.integer))},
                                 PdfObject{}, std::nullopt};
    VELKORA_TRY(PdfToken first, next_token(cursor));
    if (first.is_keyword("endobj")) return result;  // nothing between "obj" and "endobj": null

    VELKORA_TRY(result.object, parse_object(cursor, std::move(first)));
    // Only a dictionary can open a stream. The word is peeked at first, because when it is
    // something else it has to stay unread for the "endobj" test below.
    if (PdfDictionary* dict = result.object.dictionary(); dict && peek_keyword(cursor, "stream")) {
        (void)next_token(cursor);
        VELKORA_TRY(result.stream_data, find_stream_body(cursor, *dict, lengths));
        // `dict` points into result.object. The new stream is complete before the assignment
        // replaces that object, and `dict` must not be used afterwards.
        result.object = PdfObject::make_stream(PdfStream{std::move(*dict), {}});
        return result;
    }
    // A missing "endobj" is accepted. After a stream it is not looked for, and the cursor stays
    // right after "endstream".
    if (peek_keyword(cursor, "endobj")) (void)next_token(cursor);
    return result;
}

std::expected<IndirectObject, PdfError> parse_indirect_object(PdfCursor& cursor, const LengthResolver& lengths) {
    VELKORA_TRY(IndirectObjectOutline outline, parse_indirect_object_outline(cursor, lengths));
    // The bytes are copied as they stand in the file, with no filter undone.
    if (outline.stream_data) outline.object.stream()->data = std::string(bytes_in(cursor.data, *outline.stream_data));
    return IndirectObject{outline.id, std::move(outline.object)};
}

// Expects the cursor right after "stream" and leaves it right after "endstream". A stated length
// is used only if "endstream" really follows the data it measures; otherwise the end is found by
// searching.
std::expected<ByteRange, PdfError> find_stream_body(PdfCursor& cursor, const PdfDictionary& dict,
                                                    const LengthResolver& lengths) {
    const std::string_view data = cursor.data;
    // Clamping keeps s within the data, so the subtraction data.size() - s below cannot wrap
    // around.
    auto s = static_cast<std::size_t>(std::min<std::uint64_t>(cursor.position, data.size()));
    while (s < data.size() && (data[s] == ' ' || data[s] == '\t')) ++s;
    // One line ending is skipped, as CR LF, LF or CR alone. A further line break already belongs
    // to the data.
    if (s < data.size() && data[s] == '\r') {
        ++s;
        if (s < data.size() && data[s] == '\n') ++s;
    } else if (s < data.size() && data[s] == '\n') {
        ++s;
    }

    std::optional<std::int64_t> length;
    if (const PdfObject* value = dict.find("Length")) {
        if (const std::int64_t* direct = value->integer()) {
            length = *direct;
        } else if (const ObjectId* ref = value->reference(); ref && lengths) {
            length = lengths(*ref);
        }
    }

    // The length is compared with what remains before it is added to s, so a huge value cannot
    // overflow the sum.
    if (length && *length >= 0 && static_cast<std::uint64_t>(*length) <= data.size() - s) {
        const std::size_t end = s + static_cast<std::size_t>(*length);
        PdfCursor after(data, end);
        skip_whitespace_and_comments(after);
        // For "hello\nendstream" a length of 5 leads to the newline and then the keyword, and is
        // accepted. A length of 3 leads to "lo", so the search below decides.
        if (after.rest().starts_with(kEndstream)) {
            cursor.position = after.position + kEndstream.size();
            return ByteRange{s, end};
        }
    }

    const std::size_t found = data.find(kEndstream, s);
    if (found == std::string_view::npos) return syntax_error(s, "не найден конец потока (endstream)");
    std::size_t end = found;
    // The line ending before the keyword is not data. With s = 0, "abc\r\nendstream" is found at 5
    // and ends at 3. The tests against s keep an empty body from ending before its start.
    if (end > s && data[end - 1] == '\n') {
        --end;
        if (end > s && data[end - 1] == '\r') --end;
    } else if (end > s && data[end - 1] == '\r') {
        --end;
    }
    cursor.position = found + kEndstream.size();
    return ByteRange{s, end};
}

std::expected<PdfStream, PdfError> read_stream_body(PdfCursor& cursor, PdfDictionary dict,
                                                    const LengthResolver& lengths) {
    // The dictionary is read for its length here, so it may be moved into the stream only
    // afterwards.
    VELKORA_TRY(const ByteRange body, find_stream_body(cursor, dict, lengths));
    return PdfStream{std::move(dict), std::string(bytes_in(cursor.data, body))};
}

}  // namespace velkora::pdf
