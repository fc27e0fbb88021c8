// Page marks: the page's content walked as the content interpreter walks it, keeping only what
// places pictures and what tells whether a shown code makes a word. Every step that can fail or
// count against a limit in the interpreter is taken here in the same order, so that a page fails
// here exactly when it fails there.

#include "velkora-pdf/page_marks.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/content_verdicts.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font.hpp"
#include "velkora-pdf/joined_content.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-pdf/page_tree.hpp"

#include "text/painted_operations.hpp"
#include "text/parsed_operations.hpp"
#include "text/reading_work.hpp"
#include "text/text_errors.hpp"
#include "text/word_spaces.hpp"

namespace velkora::pdf {

namespace {

// A form of more decoded bytes than this is kept as its bytes and walked as they are read: its
// operations, held whole, would take many times its size.
constexpr std::size_t kMaxFormBytesAsOps = std::size_t{1} << 20;

// A form's decoded content: as operations, or for a large form as its bytes; and how many
// decoded bytes it counts for.
struct FormContent {
    std::vector<ContentOp> ops;
    std::string bytes;
    std::size_t decoded_bytes = 0;
};
using DecodedForm = std::expected<std::shared_ptr<const FormContent>, PdfError>;

std::size_t kept_bytes_of(const DecodedForm& form) {
    if (!form) return sizeof(PdfError);
    return (*form)->decoded_bytes + (*form)->ops.size() * sizeof(ContentOp);
}

DecodedForm decode_form(const PdfDocument& document, const PdfStream& stream) {
    VELKORA_TRY(DecodedBytes decoded, decode_stream(document, stream.dict, stream.data));
    auto form = std::make_shared<FormContent>();
    form->decoded_bytes = decoded.data.size();
    if (decoded.data.size() > kMaxFormBytesAsOps) form->bytes = std::move(decoded.data);
    else form->ops = parse_content_ops(decoded.data);
    return form;
}

using DecodedContent = std::shared_ptr<const std::string>;

}  // namespace

// The forms decoded by the reader's pages, kept while they fit in kMaxSharedResultBytes.
struct PageMarksReader::Forms {
    std::mutex lock;
    std::unordered_map<ObjectId, DecodedForm> decoded;
    std::size_t kept_bytes = 0;

    DecodedForm get(const PdfDocument& document, ObjectId id, const PdfStream& stream) {
        {
            const std::lock_guard<std::mutex> held(lock);
            if (const auto it = decoded.find(id); it != decoded.end()) return it->second;
        }
        DecodedForm form = decode_form(document, stream);
        const std::size_t bytes = kept_bytes_of(form);
        const std::lock_guard<std::mutex> held(lock);
        if (kept_bytes + bytes <= kMaxSharedResultBytes && decoded.try_emplace(id, form).second) kept_bytes += bytes;
        return form;
    }
};

// The content streams kept for later readings: those named, while they fit in the limit.
struct PageMarksReader::SharedContent {
    std::mutex lock;
    std::unordered_set<ObjectId> wanted;
    std::unordered_map<ObjectId, DecodedContent> kept;
    std::size_t kept_bytes = 0;
    std::size_t limit = 0;
    DecodeBudget* budget = nullptr;  // the budget that counts the kept bytes

    ~SharedContent() {
        if (budget != nullptr) budget->give_back(kept_bytes);
    }

    DecodedContent find(ObjectId id) {
        const std::lock_guard<std::mutex> held(lock);
        const auto it = kept.find(id);
        return it == kept.end() ? nullptr : it->second;
    }

    // Keeps `content` of stream `id` when it is wanted and fits; its bytes then count as the
    // budget's own rather than the reading's.
    void offer(ObjectId id, const DecodedContent& content) {
        const std::size_t bytes = content->capacity();
        DecodeHold* hold = DecodeHold::current();
        const std::lock_guard<std::mutex> held(lock);
        if (!wanted.contains(id) || kept.contains(id) || kept_bytes + bytes > limit) return;
        if (hold != nullptr && budget == nullptr) budget = &hold->budget();
        if (hold != nullptr && budget != &hold->budget()) return;
        kept.emplace(id, content);
        kept_bytes += bytes;
        if (hold != nullptr) {
            hold->hand_to_budget(bytes);
            budget->keep(bytes);
        }
    }
};

namespace {

enum class MarkOperator : std::uint8_t {
    Other,
    Save,
    Restore,
    Concat,
    Font,
    Render,
    Show,
    NextLineShow,
    SpacingShow,
    ShowArray,
    PaintXObject,
};

// Every operation of every page goes through here: told apart by length and bytes, not by a
// row of string comparisons.
MarkOperator mark_operator(std::string_view name) {
    if (name.size() == 1) {
        switch (name[0]) {
            case 'q': return MarkOperator::Save;
            case 'Q': return MarkOperator::Restore;
            case '\'': return MarkOperator::NextLineShow;
            case '"': return MarkOperator::SpacingShow;
            default: return MarkOperator::Other;
        }
    }
    if (name.size() != 2) return MarkOperator::Other;
    switch (name[0]) {
        case 'c': return name[1] == 'm' ? MarkOperator::Concat : MarkOperator::Other;
        case 'D': return name[1] == 'o' ? MarkOperator::PaintXObject : MarkOperator::Other;
        case 'T':
            switch (name[1]) {
                case 'f': return MarkOperator::Font;
                case 'r': return MarkOperator::Render;
                case 'j': return MarkOperator::Show;
                case 'J': return MarkOperator::ShowArray;
                default: return MarkOperator::Other;
            }
        default: return MarkOperator::Other;
    }
}

// The first six operands as a matrix when all six are numbers.
std::optional<Matrix> matrix_operands(const ContentOp& op) {
    if (op.operands.size() < 6) return std::nullopt;
    double v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const auto n = object_as_number(op.operands[i].value);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

const std::string* string_operand(const ContentOp& op, std::size_t index) {
    return index < op.operands.size() ? op.operands[index].value.string() : nullptr;
}

// The part of the text state that decides whether shown codes make words.
struct MarkTextState {
    std::optional<std::string> font_key;
    std::optional<std::string> font_resource_name;
    std::int64_t render_mode = 0;
};

struct MarkGraphicsState {
    Matrix ctm;
    MarkTextState text;
};

// What one page's walk shares between its operation lists.
struct PageWalk {
    const PdfDocument& document;
    PageMarksReader::Forms& shared_forms;
    const ResourceDictionaries& page_resources;  // the page's own
    PageMarks marks;
    std::vector<ResourceLookup> lookups;  // of page_resources
    std::set<std::pair<bool, std::string>> looked_up;
    FontCache fonts;
    std::unordered_map<ObjectId, std::shared_ptr<const FormContent>> forms;  // painted on this page
    std::vector<ObjectId> form_stack;
    std::uint64_t glyphs = 0;         // codes shown, spaces included
    std::uint64_t work = 0;           // as the interpreter counts it
    WorkCheck work_check;             // and checked as it checks it
    std::uint64_t content_bytes = 0;  // decoded bytes of the page's content and forms
    ParsedOperations parsed;          // as the interpreter parses them, each form once

    PageWalk(const PdfDocument& doc, PageMarksReader::Forms& shared, const ResourceDictionaries& own)
        : document(doc), shared_forms(shared), page_resources(own) {}

    // Notes a lookup of `name` in `dict` when it is the page's own font or XObject dictionary.
    void note_lookup(const PdfDictionary& dict, bool font, const std::string& name) {
        if (&dict != (font ? &page_resources.fonts : &page_resources.xobjects)) return;
        if (!looked_up.emplace(font, name).second) return;
        const PdfObject* entry = dict.find(name);
        lookups.push_back(ResourceLookup{font, name, entry ? std::optional<PdfObject>(*entry) : std::nullopt});
    }

    // Whether codes shown visibly or not still have something to tell about the page's words.
    bool wants_codes(bool invisible) const { return !marks.has_visible_word && (!invisible || !marks.has_words); }
};

// One operation list: the page's or a form's, with its own save stack.
class ListWalk {
public:
    ListWalk(PageWalk& page, const PdfDictionary& fonts, const PdfDictionary& xobjects, const ContentOwner& owner,
             const Matrix& ctm, MarkTextState text, std::uint64_t depth, bool parsed_first = true)
        : page_(page),
          fonts_(fonts),
          xobjects_(xobjects),
          owner_(owner),
          ctm_(ctm),
          text_(std::move(text)),
          depth_(depth),
          parsed_first_(parsed_first) {}

    std::expected<void, PdfError> run(const std::vector<ContentOp>& ops) {
        for (const ContentOp& op : ops) VELKORA_TRY_VOID(take(op));
        return {};
    }

    // The operations of `content` as they are read, none of them kept.
    std::expected<void, PdfError> run(std::string_view content) {
        std::expected<void, PdfError> walked;
        for_each_content_op(content, [&](const ContentOp& op) {
            walked = take(op);
            return walked.has_value();
        });
        return walked;
    }

private:
    std::expected<void, PdfError> take(const ContentOp& op) {
        const std::uint64_t weight = detail::operation_weight(op);
        page_.marks.operations += weight;
        if (parsed_first_) VELKORA_TRY_VOID(detail::count_parsed_operation(op, page_.parsed));
        VELKORA_TRY_VOID(detail::add_work(page_.work, weight, page_.parsed.operations, page_.work_check));
        return step(op);
    }

    std::expected<void, PdfError> step(const ContentOp& op) {
        switch (mark_operator(op.operator_name)) {
            case MarkOperator::Save:
                stack_.push_back(MarkGraphicsState{ctm_, text_});
                if (stack_.size() > kMaxGraphicsStateDepth) stack_.pop_front();
                break;
            case MarkOperator::Restore:
                if (!stack_.empty()) {
                    ctm_ = stack_.back().ctm;
                    text_ = std::move(stack_.back().text);
                    stack_.pop_back();
                }
                break;
            case MarkOperator::Concat:
                if (auto m = matrix_operands(op)) ctm_ = concat_matrix(*m, ctm_);
                break;
            case MarkOperator::Font: return set_font(op);
            case MarkOperator::Render:
                text_.render_mode = op.operands.empty() ? 0 : object_as_integer(op.operands[0].value).value_or(0);
                break;
            case MarkOperator::Show:
            case MarkOperator::NextLineShow:
                if (const auto* s = string_operand(op, 0)) return show(*s);
                break;
            case MarkOperator::SpacingShow:
                if (const auto* s = string_operand(op, 2)) return show(*s);
                break;
            case MarkOperator::ShowArray: return show_array(op);
            case MarkOperator::PaintXObject: return paint_xobject(op);
            case MarkOperator::Other: break;
        }
        return {};
    }

    std::expected<void, PdfError> set_font(const ContentOp& op) {
        if (op.operands.empty()) return {};
        if (const std::string* name = op.operands[0].value.name()) {
            page_.note_lookup(fonts_, true, *name);
            std::string key = font_cache_key(owner_, *name);
            VELKORA_TRY_VOID(cached_font(page_.document, fonts_, page_.fonts, key, *name));
            text_.font_key = std::move(key);
            text_.font_resource_name = *name;
        }
        return {};
    }

    // Counts the codes of one string and, while the page's words are not yet known, looks for
    // one that is not a space.
    std::expected<void, PdfError> show(const std::string& bytes) {
        if (!text_.font_key || !text_.font_resource_name) return {};
        VELKORA_TRY(const PdfFont* font,
                    cached_font(page_.document, fonts_, page_.fonts, *text_.font_key, *text_.font_resource_name));
        const std::uint64_t codes = is_composite(font->kind) ? (bytes.size() + 1) / 2 : bytes.size();
        if (codes > 0 && page_.glyphs + codes > kMaxPageGlyphs)
            return std::unexpected(PdfError::too_complex(std::string(detail::kTooManyGlyphs)));
        page_.glyphs += codes;

        const bool invisible = text_.render_mode == 3 || text_.render_mode == 7;
        if (!page_.wants_codes(invisible)) return {};
        bool word = false;
        for_each_shown_code(*font, bytes, [&](const ShownCode& code) {
            if (!word) word = !detail::code_is_space(font_text_for_code(*font, code.code), code);
        });
        if (!word) return {};
        page_.marks.has_words = true;
        if (!invisible) page_.marks.has_visible_word = true;
        return {};
    }

    std::expected<void, PdfError> show_array(const ContentOp& op) {
        if (op.operands.empty() || op.operands[0].value.array() == nullptr) return {};
        for (const PdfObject& item : *op.operands[0].value.array())
            if (const std::string* s = item.string()) VELKORA_TRY_VOID(show(*s));
        return {};
    }

    std::expected<void, PdfError> paint_xobject(const ContentOp& op) {
        if (op.operands.empty() || op.operands[0].value.name() == nullptr) return {};
        page_.note_lookup(xobjects_, false, *op.operands[0].value.name());
        const PdfObject* entry = xobjects_.find(*op.operands[0].value.name());
        if (entry == nullptr) return {};
        const ObjectId* id = entry->reference();
        VELKORA_TRY(const PdfObject object, xobject_without_picture_data(*entry));
        const PdfDictionary* dict = object.stream() != nullptr ? &object.stream()->dict : object.dictionary();
        if (dict == nullptr) return {};
        const std::string* subtype = dict_get_name(*dict, "Subtype");
        if (subtype == nullptr) return {};
        if (*subtype == "Image") {
            page_.marks.image_bounds.push_back(unit_square_bounds(ctm_));
            // An opaque picture makes the interpreter test every glyph so far for cover.
            if (!dict->contains("SMask") && !dict->contains("Mask") && !dict->contains("ImageMask"))
                page_.work += page_.glyphs;
            return {};
        }
        if (*subtype == "Form" && id != nullptr && object.stream() != nullptr) return paint_form(*id, *object.stream());
        return {};
    }

    // The XObject `entry` names, resolved. Only a form's data is read: a picture counts by its
    // dictionary alone, so its data is left in the file (load_object_outline) where it lies there.
    std::expected<PdfObject, PdfError> xobject_without_picture_data(const PdfObject& entry) const {
        const ObjectId* id = entry.reference();
        if (id == nullptr) return entry;
        VELKORA_TRY(ObjectOutline outline, load_object_outline(page_.document, id->number, id->generation));
        const PdfStream* stream = outline.object.stream();
        const std::string* subtype = stream != nullptr ? dict_get_name(stream->dict, "Subtype") : nullptr;
        if (outline.data_in_file && (subtype == nullptr || *subtype != "Image"))
            return resolve_object(page_.document, entry);
        if (outline.object.reference() != nullptr) return resolve_object(page_.document, entry);
        return std::move(outline.object);
    }

    std::expected<void, PdfError> paint_form(ObjectId id, const PdfStream& stream) {
        if (depth_ >= kMaxFormNesting) return {};
        for (const ObjectId& open : page_.form_stack)
            if (open == id) return {};
        const PdfDocument& document = page_.document;

        const Matrix form_matrix = pdf::form_matrix(document, stream.dict);

        VELKORA_TRY(const std::optional<PdfObject> resources, dict_get_resolved(document, stream.dict, "Resources"));
        std::optional<ResourceDictionaries> own;
        if (resources && resources->dictionary() != nullptr) {
            VELKORA_TRY(own, resource_fonts_and_xobjects(document, *resources->dictionary()));
        }
        const bool first_painting = !page_.forms.contains(id);
        VELKORA_TRY(const std::shared_ptr<const FormContent> form, form_content(id, stream));

        page_.form_stack.push_back(id);
        ListWalk inner(page_, own ? own->fonts : fonts_, own ? own->xobjects : xobjects_, id,
                       concat_matrix(form_matrix, ctm_), text_, depth_ + 1, first_painting);
        auto result = form->bytes.empty() ? inner.run(form->ops) : inner.run(std::string_view(form->bytes));
        page_.form_stack.pop_back();
        return result;
    }

    // The form's operations; its decoded bytes count against the page on its first painting.
    DecodedForm form_content(ObjectId id, const PdfStream& stream) {
        if (const auto painted = page_.forms.find(id); painted != page_.forms.end()) return painted->second;
        VELKORA_TRY(std::shared_ptr<const FormContent> form, page_.shared_forms.get(page_.document, id, stream));
        page_.content_bytes += form->decoded_bytes;
        if (page_.content_bytes > kMaxPageContentBytes)
            return std::unexpected(PdfError::too_complex(std::string(detail::kContentTooLarge)));
        page_.forms.emplace(id, form);
        return form;
    }

    PageWalk& page_;
    const PdfDictionary& fonts_;
    const PdfDictionary& xobjects_;
    ContentOwner owner_;
    Matrix ctm_;
    MarkTextState text_;
    std::uint64_t depth_;
    // Whether the list is walked for the first time on the page, as the interpreter parses it.
    bool parsed_first_;
    std::deque<MarkGraphicsState> stack_;
};

}  // namespace

PageMarksReader::PageMarksReader(const PdfDocument& document)
    : document_(document), forms_(std::make_unique<Forms>()), content_(std::make_unique<SharedContent>()) {}

PageMarksReader::~PageMarksReader() = default;

void PageMarksReader::share_content_streams(const std::vector<ObjectId>& streams, std::size_t limit) {
    const std::lock_guard<std::mutex> held(content_->lock);
    content_->wanted.insert(streams.begin(), streams.end());
    content_->limit = limit;
}

namespace {

// The page's content as one sequence of bytes: a kept stream as it is, several joined.
struct PageContentBytes {
    std::vector<DecodedContent> streams;
    JoinedContent joined;
    std::uint64_t decoded = 0;  // the streams' decoded bytes, separators left out
    std::string_view bytes() const { return streams.size() == 1 ? std::string_view(*streams[0]) : joined.bytes; }
};

// The decoded content streams of the page, kept ones taken from `shared` and the ones it wants
// offered to it. Errors: those of page_content_streams, kContentTooLarge past the page's limit.
std::expected<PageContentBytes, PdfError> page_content_bytes(const PdfDocument& document, std::uint64_t page_index,
                                                             PageMarksReader::SharedContent& shared) {
    VELKORA_TRY(const std::vector<ObjectId> ids, page_content_ids(document, page_index));
    PageContentBytes content;
    std::uint64_t total = 0;
    for (const ObjectId id : ids) {
        DecodedContent kept = shared.find(id);
        if (kept == nullptr) {
            VELKORA_TRY(std::optional<DecodedStream> stream, load_decoded_stream(document, id));
            if (!stream) continue;
            if (auto refused = content_too_large(id, stream->content)) return std::unexpected(std::move(*refused));
            kept = std::make_shared<const std::string>(std::move(stream->content.data));
            shared.offer(id, kept);
        }
        total += kept->size();
        content.streams.push_back(std::move(kept));
    }
    if (total > kMaxPageContentBytes)
        return std::unexpected(PdfError::too_complex(std::string(detail::kContentTooLarge)));
    content.decoded = total;
    if (content.streams.size() != 1) {
        std::vector<std::pair<ObjectId, std::string>> pairs;
        for (std::size_t i = 0; i < content.streams.size(); ++i) pairs.emplace_back(ids[i], *content.streams[i]);
        content.streams.clear();
        content.joined = concat_content_streams(std::move(pairs));
    }
    return content;
}

}  // namespace

namespace {

// `reads` with the content streams of the page added: a stream kept decoded by the reader is not
// loaded again, yet its reading depends on it.
std::optional<std::vector<std::uint32_t>> reads_with_streams(std::optional<std::vector<std::uint32_t>> reads,
                                                             const std::vector<ObjectId>& streams) {
    if (!reads) return reads;
    for (const ObjectId id : streams) reads->push_back(id.number);
    std::ranges::sort(*reads);
    reads->erase(std::unique(reads->begin(), reads->end()), reads->end());
    return reads;
}

// Keeps what the reading found for the content: its refusal past a limit, or the operations it
// walked; nothing for another failure, nor for a refusal of the whole-document budget.
void keep_verdict(const PdfDocument& document, const std::string& key, const std::expected<PageMarks, PdfError>& marks,
                  std::optional<std::vector<std::uint32_t>> reads) {
    if (marks) {
        keep_content_verdict(document, key, ContentVerdict{std::nullopt, marks->operations}, std::move(reads));
    } else if (marks.error().kind() == PdfErrorKind::TooComplex && detail::refusal_belongs_to_content()) {
        keep_content_verdict(document, key, ContentVerdict{marks.error(), 0}, std::move(reads));
    }
}

PageMarksReading refused_reading(PdfError refusal, MarksEnd end) {
    return PageMarksReading{std::unexpected(std::move(refusal)), end, {}, std::nullopt};
}

}  // namespace

PageMarksReading PageMarksReader::read_with_lookups(std::uint64_t page_index) const {
    ObjectReads recorded(document_);
    const auto ids = page_content_ids(document_, page_index);
    if (!ids) return refused_reading(ids.error(), MarksEnd::Content);
    const std::string streams_key = streams_key_of(*ids);
    if (auto kept = find_content_verdict(document_, streams_key); kept && kept->refusal)
        return refused_reading(std::move(*kept->refusal), MarksEnd::Content);
    PageMarksReading reading{std::unexpected(PdfError::corrupt(std::string())), MarksEnd::Content, {}, std::nullopt};
    auto content = page_content_bytes(document_, page_index, *content_);
    if (!content) {
        reading.marks = std::unexpected(std::move(content.error()));
        keep_verdict(document_, streams_key, reading.marks, reads_with_streams(recorded.numbers(), *ids));
        return reading;
    }
    reading.end = MarksEnd::Resources;
    auto resources = page_resources(document_, page_index);
    if (!resources) {
        reading.marks = std::unexpected(std::move(resources.error()));
        return reading;
    }
    const std::string key = content_key_of(*ids, *resources);
    if (auto kept = find_content_verdict(document_, key); kept && kept->refusal)
        return refused_reading(std::move(*kept->refusal), MarksEnd::Resources);
    auto dictionaries = resource_fonts_and_xobjects(document_, *resources);
    if (!dictionaries) {
        reading.marks = std::unexpected(std::move(dictionaries.error()));
        return reading;
    }
    reading.end = MarksEnd::Walk;
    // Reading the content cannot fail, so walking it as it is read meets the same errors in the
    // same order as reading it whole first.
    PageWalk page(document_, *forms_, *dictionaries);
    page.content_bytes = content->decoded;
    page.work_check.count_painted = [&] {
        return detail::painted_refusal(
            detail::count_painted_operations(document_, content->bytes(), dictionaries->xobjects));
    };
    auto walked = ListWalk(page, dictionaries->fonts, dictionaries->xobjects, std::nullopt, Matrix{}, MarkTextState{},
                           0)
                      .run(content->bytes());
    reading.lookups = std::move(page.lookups);
    if (walked) reading.marks = std::move(page.marks);
    else reading.marks = std::unexpected(std::move(walked.error()));
    reading.reads = reads_with_streams(recorded.numbers(), *ids);
    keep_verdict(document_, key, reading.marks, reading.reads);
    return reading;
}

void PageMarksReader::share_reading(std::uint64_t page_index, const PageMarksReading& reading) const {
    if (reading.end != MarksEnd::Walk) return;
    if (const auto key = page_content_key(document_, page_index))
        keep_verdict(document_, *key, reading.marks, std::nullopt);
}

std::expected<PageMarks, PdfError> PageMarksReader::read(std::uint64_t page_index) const {
    return read_with_lookups(page_index).marks;
}

bool PageMarksReader::reads_alike(std::uint64_t page_index, const PageMarksReading& reading) const {
    if (reading.end == MarksEnd::Content) return true;
    if (reading.end == MarksEnd::Resources) return false;
    const auto resources = page_resources(document_, page_index);
    if (!resources) return false;
    const auto dictionaries = resource_fonts_and_xobjects(document_, *resources);
    if (!dictionaries) return false;
    for (const ResourceLookup& lookup : reading.lookups) {
        const PdfObject* entry = (lookup.font ? dictionaries->fonts : dictionaries->xobjects).find(lookup.name);
        if ((entry == nullptr) != !lookup.entry.has_value()) return false;
        if (entry != nullptr && *entry != *lookup.entry) return false;
    }
    return true;
}

PdfError content_too_complex() { return PdfError::too_complex(std::string(detail::kTooMuchWork)); }

std::expected<PageMarks, PdfError> page_marks(const PdfDocument& document, std::uint64_t page_index) {
    return PageMarksReader(document).read(page_index);
}

}  // namespace velkora::pdf
