// The operator loop of the content interpreter and the painting of XObjects.

#include "velkora-pdf/content_interpreter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"

#include "text/parsed_operations.hpp"
#include "text/reading_work.hpp"
#include "text/ruled_lines.hpp"
#include "text/text_errors.hpp"

namespace velkora::pdf {

namespace {

// Names with the same effect on the interpretation share one value. Step() handles the text, state
// and image operators and passes the path operators on to path_step(); Other is ignored.
enum class Operator : std::uint8_t {
    Other,
    Save,
    Restore,
    Concat,
    BeginText,
    Font,
    CharSpacing,
    WordSpacing,
    Scale,
    Leading,
    Rise,
    Render,
    Move,
    MoveLeading,
    SetMatrix,
    NextLine,
    Show,
    NextLineShow,
    SpacingShow,
    ShowArray,
    PaintXObject,
    InlineImage,
    // Paths.
    LineWidth,
    MoveTo,
    LineTo,
    CurveTo,
    ClosePath,
    Rectangle,
    Fill,
    Stroke,
    CloseStroke,
    FillStroke,
    CloseFillStroke,
    EndPath,
};

// Branching on the length first means name[0] and name[1] are read only where they exist. Empty
// names and names of three or more characters end as Other.
Operator classify(std::string_view name) {
    switch (name.size()) {
        case 1:
            switch (name[0]) {
                case 'q': return Operator::Save;
                case 'Q': return Operator::Restore;
                case '\'': return Operator::NextLineShow;
                case '"': return Operator::SpacingShow;
                case 'w': return Operator::LineWidth;
                case 'm': return Operator::MoveTo;
                case 'l': return Operator::LineTo;
                // The three curve forms share one value because only the end point is used.
                // path_step() tells them apart by the number of operands.
                case 'c':
                case 'v':
                case 'y': return Operator::CurveTo;
                case 'h': return Operator::ClosePath;
                case 'f':
                case 'F': return Operator::Fill;
                case 'S': return Operator::Stroke;
                case 's': return Operator::CloseStroke;
                case 'B': return Operator::FillStroke;
                case 'b': return Operator::CloseFillStroke;
                case 'n': return Operator::EndPath;
                default: return Operator::Other;
            }
        case 2:
            if (name == "cm") return Operator::Concat;
            if (name == "BT") return Operator::BeginText;
            if (name == "BI") return Operator::InlineImage;
            if (name == "Do") return Operator::PaintXObject;
            if (name == "re") return Operator::Rectangle;
            // The starred forms differ only in how the inside of a path is determined, a
            // distinction not kept here.
            if (name == "f*") return Operator::Fill;
            if (name == "B*") return Operator::FillStroke;
            if (name == "b*") return Operator::CloseFillStroke;
            if (name[0] != 'T') return Operator::Other;
            switch (name[1]) {
                case 'f': return Operator::Font;
                case 'c': return Operator::CharSpacing;
                case 'w': return Operator::WordSpacing;
                case 'z': return Operator::Scale;
                case 'L': return Operator::Leading;
                case 's': return Operator::Rise;
                case 'r': return Operator::Render;
                case 'd': return Operator::Move;
                case 'D': return Operator::MoveLeading;
                case 'm': return Operator::SetMatrix;
                case '*': return Operator::NextLine;
                case 'j': return Operator::Show;
                case 'J': return Operator::ShowArray;
                default: return Operator::Other;
            }
        default: return Operator::Other;
    }
}

// A missing operand and one that is not a number both give none, so callers handle the two cases
// with a single default.
std::optional<double> number_operand(const ContentOp& op, std::size_t index) {
    if (index >= op.operands.size()) return std::nullopt;
    return object_as_number(op.operands[index].value);
}

// The first six operands as a matrix when all six are numbers.
std::optional<Matrix> matrix_operands(const ContentOp& op) {
    if (op.operands.size() < 6) return std::nullopt;
    double v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const auto n = number_operand(op, i);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// The pointer leads into the operation's own operand and is valid only as long as that operation.
const std::string* string_operand(const ContentOp& op, std::size_t index) {
    return index < op.operands.size() ? op.operands[index].value.string() : nullptr;
}

// [1 0 0 1 tx ty] × m.
void translate(Matrix& m, double tx, double ty) {
    // Only e and f change, and the shift is measured in m's own units: with a = 2, b = 0 and e =
    // 100, a tx of 5 moves e to 110.
    m.e += tx * m.a + ty * m.c;
    m.f += tx * m.b + ty * m.d;
}

// The operators after which the text matrices hold no advance of shown text, so that the
// interpretation can be taken up there.
bool sets_text_matrices(Operator op) {
    return op == Operator::BeginText || op == Operator::Move || op == Operator::MoveLeading ||
           op == Operator::SetMatrix || op == Operator::NextLine;
}

// The operators that show text: after them the interpretation can be taken up too, though a
// change before them moves what they show, so it never joins an earlier reading there.
bool shows_text(Operator op) {
    return op == Operator::Show || op == Operator::NextLineShow || op == Operator::SpacingShow ||
           op == Operator::ShowArray;
}

// Compares representations, not values: a NaN equals the same NaN, while 0.0 and -0.0 differ. A
// plain == would never let a state holding a NaN match itself.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_matrix(const Matrix& a, const Matrix& b) {
    return same_bits(a.a, b.a) && same_bits(a.b, b.b) && same_bits(a.c, b.c) && same_bits(a.d, b.d) &&
           same_bits(a.e, b.e) && same_bits(a.f, b.f);
}

bool same_text(const TextState& a, const TextState& b) {
    return a.font_key == b.font_key && a.font_resource_name == b.font_resource_name &&
           same_bits(a.font_size, b.font_size) && same_bits(a.char_spacing, b.char_spacing) &&
           same_bits(a.word_spacing, b.word_spacing) && same_bits(a.horizontal_scale, b.horizontal_scale) &&
           same_bits(a.leading, b.leading) && same_bits(a.rise, b.rise) && a.render_mode == b.render_mode;
}

// Serves same_state() as the comparison for each entry of the saved stack.
bool same_saved(const GraphicsState& a, const GraphicsState& b) {
    return same_matrix(a.ctm, b.ctm) && same_text(a.text, b.text) && same_bits(a.line_width, b.line_width);
}

using JoinTest = std::function<bool(std::uint32_t, const InterpreterState&)>;

// One interpret_content call: its operation list, resources and local state.
class Interpreter {
public:
    // For a list run from its start. The text matrices keep their defaults and the stack begins
    // empty, so what is saved inside a form cannot mix with its painter's states.
    Interpreter(InterpretContext& context, const PdfDictionary& fonts, const PdfDictionary& xobjects,
                const ContentOwner& owner, const Matrix& ctm, TextState text, std::uint64_t depth)
        : context_(context),
          fonts_(fonts),
          xobjects_(xobjects),
          owner_(owner),
          ctm_(ctm),
          text_(std::move(text)),
          depth_(depth) {}

    // The page's own list taken up at a resume point.
    Interpreter(InterpretContext& context, const PdfDictionary& fonts, const PdfDictionary& xobjects,
                const InterpreterState& state)
        : context_(context),
          fonts_(fonts),
          xobjects_(xobjects),
          ctm_(state.ctm),
          text_(state.text),
          depth_(0),
          tm_(state.text_matrix),
          tlm_(state.line_matrix),
          stack_(state.saved.begin(), state.saved.end()),
          line_width_(state.line_width) {}

    std::expected<void, PdfError> run(const std::vector<ContentOp>& ops) {
        // A point before the first operation guarantees that there is one to resume from, even on
        // a page with too few glyphs to earn another.
        if (records_points() && context_.resume_points->empty()) record_point(0, true);
        // Without a join test the run cannot stop early, so its end says nothing and is dropped.
        VELKORA_TRY(const ResumeEnd end, run_from(ops, 0, nullptr));
        (void)end;
        return {};
    }

    // Runs ops[first...]; with `joins`, painting operations refuse and the run may end where
    // `joins` accepts.
    std::expected<ResumeEnd, PdfError> run_from(const std::vector<ContentOp>& ops, std::size_t first,
                                                const JoinTest* joins) {
        // The order inside the loop matters: the work is charged before the operation runs, the
        // refusal comes before any effect of it, and the joining and recording see the state after
        // it.
        for (std::size_t i = first; i < ops.size(); ++i) {
            VELKORA_TRY_VOID(detail::add_work(context_.work, detail::operation_weight(ops[i]),
                                              context_.parsed.operations, context_.work_check));
            const Operator kind = classify(ops[i].operator_name);
            // Returned before step(), so nothing of the painting operation has happened when the
            // caller learns of the refusal.
            if (joins != nullptr && (kind == Operator::PaintXObject || kind == Operator::InlineImage))
                return ResumeEnd{std::nullopt, true};
            VELKORA_TRY_VOID(step(ops[i], static_cast<std::uint32_t>(i)));
            const bool line_start = sets_text_matrices(kind);
            // Only the page's own list is resumable. An open path is not part of InterpreterState,
            // so a point taken in the middle of one would lose it.
            if (depth_ != 0 || owner_ || !path_.empty() || (!line_start && !shows_text(kind))) continue;
            // Counts finished operations and so is also the index of the next one, where
            // run_from() takes up again.
            const auto ops_done = static_cast<std::uint32_t>(i + 1);
            if (line_start && joins != nullptr && (*joins)(ops_done, state())) return ResumeEnd{ops_done, false};
            // Line starts are measured from the last line-start point. Otherwise points recorded
            // after shown text would keep resetting the distance, and long stretches could pass
            // without a place where a later run may join.
            const std::size_t since = context_.glyphs.size() - (line_start ? glyphs_at_line_point_ : glyphs_at_point_);
            if (records_points() && since >= kResumePointSpacing) record_point(ops_done, line_start);
        }
        return ResumeEnd{};
    }

    InterpreterState state() const {
        // The saved stack is copied in full, from oldest to newest, so a resumed run can execute
        // the Restores still to come.
        return InterpreterState{ctm_, tm_, tlm_, text_, line_width_, {stack_.begin(), stack_.end()}};
    }

private:
    bool records_points() const { return context_.resume_points != nullptr && depth_ == 0 && !owner_; }

    void record_point(std::uint32_t ops_done, bool line_start) {
        glyphs_at_point_ = context_.glyphs.size();
        if (line_start) glyphs_at_line_point_ = glyphs_at_point_;
        // The list sizes tell how much output existed at this point, and the work tells what had
        // been charged by then.
        context_.resume_points->push_back(ResumePoint{
            ops_done, state(), context_.glyphs.size(), context_.images.size(), context_.image_bounds.size(),
            context_.ruled_lines.size(), context_.covers.size(), context_.fonts.load_order.size(), context_.work});
    }

    std::expected<void, PdfError> step(const ContentOp& op, std::uint32_t index) {
        switch (classify(op.operator_name)) {
            case Operator::Save:
                stack_.push_back(GraphicsState{ctm_, text_, line_width_});
                // Beyond the limit the oldest state goes, not the newest, so the inner Save and
                // Restore pairs still match. The outermost Restores then find an empty stack and
                // do nothing.
                if (stack_.size() > kMaxGraphicsStateDepth) stack_.pop_front();
                break;
            case Operator::Restore:
                // A Restore without a Save is ignored. Inside a form it cannot reach the painter's
                // states, as each interpreter has its own stack.
                if (!stack_.empty()) {
                    ctm_ = stack_.back().ctm;
                    text_ = std::move(stack_.back().text);
                    line_width_ = stack_.back().line_width;
                    stack_.pop_back();
                }
                break;
            case Operator::Concat:
                // The new matrix applies before the current one. With a shift by 100 in force, "2
                // 0 0 2 10 0 cm" sends x = 1 to 2 + 10 + 100 = 112. Malformed operands leave the
                // matrix alone.
                if (auto m = matrix_operands(op)) ctm_ = concat_matrix(*m, ctm_);
                break;
            case Operator::BeginText: tm_ = tlm_ = Matrix{}; break;
            case Operator::Font: return set_font(op);
            case Operator::CharSpacing: text_.char_spacing = number_operand(op, 0).value_or(0.0); break;
            case Operator::WordSpacing: text_.word_spacing = number_operand(op, 0).value_or(0.0); break;
            // The operand is a percentage and is stored as a factor: 50 becomes 0.5, and a missing
            // one becomes 1.
            case Operator::Scale: text_.horizontal_scale = number_operand(op, 0).value_or(100.0) / 100.0; break;
            case Operator::Leading: text_.leading = number_operand(op, 0).value_or(0.0); break;
            case Operator::Rise: text_.rise = number_operand(op, 0).value_or(0.0); break;
            case Operator::Render:
                text_.render_mode = op.operands.empty() ? 0 : object_as_integer(op.operands[0].value).value_or(0);
                break;
            case Operator::Move:
                move_line(number_operand(op, 0).value_or(0.0), number_operand(op, 1).value_or(0.0));
                break;
            case Operator::MoveLeading: {
                const double ty = number_operand(op, 1).value_or(0.0);
                // "0 -14 TD" sets the leading to 14, so a following T* moves down by 14 again.
                text_.leading = -ty;
                move_line(number_operand(op, 0).value_or(0.0), ty);
                break;
            }
            case Operator::SetMatrix:
                // Both matrices are set together, or neither when the operands are not six
                // numbers.
                if (auto m = matrix_operands(op)) tm_ = tlm_ = *m;
                break;
            case Operator::NextLine: move_line(0.0, -text_.leading); break;
            case Operator::Show:
                if (const auto* s = string_operand(op, 0)) return show(*s, std::nullopt, index);
                break;
            case Operator::NextLineShow:
                // The line move happens even when the operand is not a string and nothing is
                // shown.
                move_line(0.0, -text_.leading);
                if (const auto* s = string_operand(op, 0)) return show(*s, std::nullopt, index);
                break;
            case Operator::SpacingShow:
                // A missing number keeps the spacing in force here, whereas Tw and Tc fall back to
                // 0. The spacings have to be set before show(), which uses them.
                if (auto aw = number_operand(op, 0)) text_.word_spacing = *aw;
                if (auto ac = number_operand(op, 1)) text_.char_spacing = *ac;
                move_line(0.0, -text_.leading);
                if (const auto* s = string_operand(op, 2)) return show(*s, std::nullopt, index);
                break;
            case Operator::ShowArray: return show_array(op, index);
            case Operator::PaintXObject: return paint_xobject(op, index);
            case Operator::InlineImage:
                // An inline image has no resource name and no object of its own, so the name is
                // empty and the id is none. The operation index identifies it.
                context_.images.push_back(
                    ImagePlacement{std::string(), index, ctm_, unit_square_bounds(ctm_), owner_, std::nullopt});
                break;
            case Operator::Other: break;
            default: path_step(op); break;
        }
        return {};
    }

    // The path operators: building the path and painting it as ruled lines.
    void path_step(const ContentOp& op) {
        auto& rules = context_.ruled_lines;
        const auto number = [&](std::size_t i) { return number_operand(op, i).value_or(0.0); };
        // Points are transformed when they are added, so a matrix change later in the path does
        // not move what is already built.
        const auto point = [&](std::size_t i) { return detail::transform_point(ctm_, number(i), number(i + 1)); };
        switch (classify(op.operator_name)) {
            case Operator::LineWidth: line_width_ = number(0); break;
            case Operator::MoveTo: path_.move_to(point(0)); break;
            case Operator::LineTo: path_.line_to(point(0)); break;
            // The end point is the last pair: operands 4 and 5 of the six of c, or 2 and 3 of the
            // four of v and y.
            case Operator::CurveTo: path_.curve_to(point(op.operands.size() >= 6 ? 4 : 2)); break;
            case Operator::ClosePath: path_.close(); break;
            case Operator::Rectangle: path_.rectangle(ctm_, number(0), number(1), number(2), number(3)); break;
            case Operator::Fill: path_.fill(rules); break;
            case Operator::CloseStroke: path_.close(); [[fallthrough]];
            case Operator::Stroke: path_.stroke(stroke_width(), rules); break;
            case Operator::CloseFillStroke: path_.close(); [[fallthrough]];
            case Operator::FillStroke: {
                // The stroke works on a copy taken before the fill, so it sees the whole path
                // whatever the fill does to path_.
                detail::RuledLinePath stroked = path_;
                path_.fill(rules);
                stroked.stroke(stroke_width(), rules);
                break;
            }
            case Operator::EndPath: path_.clear(); break;
            default: break;
        }
    }

    // The line width on the page; a width of 0 is the thinnest line a device draws.
    double stroke_width() const { return line_width_ * detail::matrix_length_scale(ctm_); }

    void move_line(double tx, double ty) {
        // Starts from the line matrix, not the text matrix, so the advance of shown text does not
        // count. If the line began at 50 and the text has reached 130, "0 -12 Td" continues at 50,
        // 12 lower.
        translate(tlm_, tx, ty);
        tm_ = tlm_;
    }

    std::expected<void, PdfError> set_font(const ContentOp& op) {
        if (op.operands.empty()) return {};
        if (const std::string* name = op.operands[0].value.name()) {
            // The key includes the content's owner, because a form and the page may use one name
            // for different fonts.
            std::string key = font_cache_key(owner_, *name);
            VELKORA_TRY_VOID(cached_font(*context_.document, fonts_, context_.fonts, key, *name));
            // Set only once the font has been obtained, so an error leaves the previous font in
            // the state.
            text_.font_key = std::move(key);
            text_.font_resource_name = *name;
        }
        // Independent of the name: a missing size keeps the old one, and a size is taken even if
        // the first operand is not a name.
        if (auto size = number_operand(op, 1)) text_.font_size = *size;
        return {};
    }

    std::expected<void, PdfError> show(const std::string& bytes, std::optional<std::uint32_t> element,
                                       std::uint32_t index) {
        // The line matrix is not handed over, so showing text cannot change where the next line
        // starts.
        return show_text_string(context_, fonts_, text_, ctm_, tm_, bytes, StringLocation{element, index, owner_});
    }

    std::expected<void, PdfError> show_array(const ContentOp& op, std::uint32_t index) {
        if (op.operands.empty() || op.operands[0].value.array() == nullptr) return {};
        const PdfArray& items = *op.operands[0].value.array();
        // Numbers move by the size and scale in force when TJ starts.
        const double size = text_.font_size, scale = text_.horizontal_scale;
        // k counts the numbers between the strings as well, so it is the position in the array
        // itself that each glyph's location records.
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (const std::string* s = items[k].string()) {
                VELKORA_TRY_VOID(show(*s, static_cast<std::uint32_t>(k), index));
            } else if (auto n = object_as_number(items[k])) {
                // The unit is a thousandth of the font size and positive numbers move back: 200 at
                // size 12 and scale 1 shifts by -2.4.
                translate(tm_, -*n / 1000.0 * size * scale, 0.0);
            }
        }
        return {};
    }

    // An operand that is not a name, an unknown resource or an object without a usable subtype is
    // skipped quietly. Failing to resolve the object is an error and ends the interpretation.
    std::expected<void, PdfError> paint_xobject(const ContentOp& op, std::uint32_t index) {
        if (op.operands.empty() || op.operands[0].value.name() == nullptr) return {};
        const std::string& name = *op.operands[0].value.name();
        const PdfObject* entry = xobjects_.find(name);
        if (entry == nullptr) return {};
        // Taken from the resource entry, since the resolved object no longer tells which reference
        // led to it.
        const ObjectId* id = entry->reference();
        VELKORA_TRY(const PdfObject object, resolve_object(*context_.document, *entry));
        const PdfDictionary* dict = object.stream() != nullptr ? &object.stream()->dict : object.dictionary();
        if (dict == nullptr) return {};
        const std::string* subtype = dict_get_name(*dict, "Subtype");
        if (subtype == nullptr) return {};
        if (*subtype == "Image") {
            paint_image(name, index, *dict, id);
            return {};
        }
        // A form has to be an indirect object, because its id is what detects self-painting and
        // finds stored content.
        if (*subtype == "Form" && id != nullptr && object.stream() != nullptr)
            return paint_form(*id, *object.stream(), name, index);
        return {};
    }

    void paint_image(const std::string& name, std::uint32_t index, const PdfDictionary& dict, const ObjectId* id) {
        const Box box = unit_square_bounds(ctm_);
        context_.image_bounds.push_back(box);
        context_.images.push_back(
            ImagePlacement{name, index, ctm_, box, owner_, id ? std::optional<ObjectId>(*id) : std::nullopt});
        // A masked image may let the text beneath it show, so it hides nothing. The mere presence
        // of a key decides, whatever its value.
        if (dict.contains("SMask") || dict.contains("Mask") || dict.contains("ImageMask")) return;
        context_.covers.push_back(box);
        // The loop below visits all glyphs so far, so a page with many images over much text is
        // charged for that cost.
        context_.work += context_.glyphs.size();
        // Only glyphs shown before the image are in the list yet. Text shown later lies on top of
        // the image and stays uncovered.
        for (PositionedGlyph& glyph : context_.glyphs)
            if (!glyph.covered && lies_within(glyph.box, box)) glyph.covered = true;
    }

    std::expected<void, PdfError> paint_form(ObjectId id, const PdfStream& stream, const std::string& name,
                                             std::uint32_t index) {
        // Too deep a form is left out rather than reported, and the rest of the content is still
        // interpreted.
        if (depth_ >= kMaxFormNesting) return {};
        // A form that paints itself, directly or through other forms, would recurse; the inner
        // painting is skipped.
        for (const ObjectId& open : context_.form_stack)
            if (open == id) return {};
        const PdfDocument& document = *context_.document;

        // The qualifier is needed because the variable being declared already hides the function
        // of the same name.
        const Matrix form_matrix = pdf::form_matrix(document, stream.dict);

        VELKORA_TRY(const std::optional<PdfObject> resources, dict_get_resolved(document, stream.dict, "Resources"));
        std::optional<ResourceDictionaries> own;
        if (resources && resources->dictionary() != nullptr) {
            VELKORA_TRY(own, resource_fonts_and_xobjects(document, *resources->dictionary()));
        }
        // These references may point into `own`, which lives until the function returns and so
        // outlasts the nested interpretation. A form without its own resources uses those of its
        // painter.
        const PdfDictionary& fonts = own ? own->fonts : fonts_;
        const PdfDictionary& xobjects = own ? own->xobjects : xobjects_;
        static const PdfDictionary kNoResources;
        // The dictionary a form without resources inherits: that of the innermost open form, else
        // the page's, else an empty one. The empty one is static so that its address stays valid
        // on the stack of resources.
        const PdfDictionary* painter = !context_.form_resources.empty()     ? context_.form_resources.back()
                                       : context_.page_resources != nullptr ? context_.page_resources
                                                                            : &kNoResources;

        // A form painted again is interpreted again, from the content its first painting stored.
        std::optional<ParsedForm> fresh;
        const ParsedForm* form = nullptr;
        if (const auto stored = context_.forms.find(id); stored != context_.forms.end()) {
            form = &stored->second;
        } else {
            VELKORA_TRY(DecodedBytes decoded, decode_stream(document, stream.dict, stream.data));
            // Counts decoded bytes over all the forms of the context. A repeated painting takes
            // the stored content and adds nothing here.
            context_.content_bytes += decoded.data.size();
            if (context_.content_bytes > kMaxPageContentBytes)
                return std::unexpected(PdfError::too_complex(std::string(detail::kContentTooLarge)));
            fresh.emplace();
            VELKORA_TRY(fresh->ops, detail::parse_counted_ops(decoded.data, context_.parsed));
            std::vector<std::pair<ObjectId, std::string>> single;
            single.emplace_back(id, std::move(decoded.data));
            fresh->content = concat_content_streams(std::move(single));
            // The inherited dictionary is kept with the form, as its own stream does not tell
            // which resources its names refer to.
            if (!own) fresh->inherited_resources = *painter;
            form = &*fresh;
        }

        // The form stack, the resource stack and the open drawing must be in place before the
        // nested call, which reads them for the forms it paints in turn.
        context_.form_stack.push_back(id);
        context_.form_resources.push_back(own ? resources->dictionary() : painter);
        open_drawing(id, name, index);
        // The form's matrix applies before the current one. The text state goes in as a copy, so
        // changes made inside the form do not reach this content.
        auto result = interpret_content(context_, form->ops, fonts, xobjects, id, concat_matrix(form_matrix, ctm_),
                                        text_, depth_ + 1);
        // Everything opened is closed before the result is tested, so an error leaves the context
        // balanced too.
        close_drawing();
        context_.form_resources.pop_back();
        context_.form_stack.pop_back();
        if (!result) return result;
        // Stored only after success, and only now: until the nested call returned, `form` pointed
        // into `fresh`, and moving it would have emptied the operations being run.
        if (fresh) context_.forms.try_emplace(id, std::move(*fresh));
        return {};
    }

    // Records the painting of form `id` by the Do `index` of this content, when the context asks.
    void open_drawing(ObjectId id, const std::string& name, std::uint32_t index) {
        if (context_.drawings == nullptr) return;
        std::vector<FormDrawing>& drawings = *context_.drawings;
        std::optional<std::uint32_t> parent;
        if (!context_.open_drawings.empty()) parent = context_.open_drawings.back();
        // The size before the push below is the index the new entry will get. Nested forms find it
        // here as their parent.
        context_.open_drawings.push_back(static_cast<std::uint32_t>(drawings.size()));
        // The two zeros are the ends of the glyph and image ranges, which are filled in by
        // close_drawing().
        drawings.push_back(
            FormDrawing{id, owner_, parent, index, name, context_.glyphs.size(), 0, context_.images.size(), 0});
    }

    void close_drawing() {
        if (context_.drawings == nullptr) return;
        // Found by index, because nested forms may have grown the vector and moved its elements
        // since this drawing was opened.
        FormDrawing& drawing = (*context_.drawings)[context_.open_drawings.back()];
        context_.open_drawings.pop_back();
        drawing.glyphs_end = context_.glyphs.size();
        drawing.images_end = context_.images.size();
    }

    // Shared with the interpreters of nested forms: all of them append to the same output lists
    // and draw on the same work and size limits.
    InterpretContext& context_;
    const PdfDictionary& fonts_;
    const PdfDictionary& xobjects_;
    // Empty for the page's own content, otherwise the id of the form being interpreted. It goes
    // into font keys, glyph locations and image placements.
    ContentOwner owner_;
    Matrix ctm_;
    TextState text_;
    std::uint64_t depth_;
    // The text matrix includes the advance of text already shown, while tlm_ holds the start of
    // the current line.
    Matrix tm_;
    Matrix tlm_;
    // A deque, since states come and go at the back but the depth limit removes them at the front.
    std::deque<GraphicsState> stack_;
    double line_width_ = 1.0;
    detail::RuledLinePath path_;
    std::size_t glyphs_at_point_ = 0;       // glyphs when the last resume point was recorded
    std::size_t glyphs_at_line_point_ = 0;  // and the last one where the text matrices are set
};

}  // namespace

// Half a unit of slack on each side: a glyph ending at 100.4 still lies within an image ending at
// 100. A NaN coordinate in the glyph makes the answer no.
bool lies_within(const Box& glyph, const Box& image) {
    return glyph.x0 >= image.x0 - 0.5 && glyph.y0 >= image.y0 - 0.5 && glyph.x1 <= image.x1 + 0.5 &&
           glyph.y1 <= image.y1 + 0.5;
}

bool same_state(const InterpreterState& a, const InterpreterState& b) {
    // The saved stacks must agree in length and in each entry, since a difference there would
    // surface at a later Restore.
    return same_matrix(a.ctm, b.ctm) && same_matrix(a.text_matrix, b.text_matrix) &&
           same_matrix(a.line_matrix, b.line_matrix) && same_text(a.text, b.text) &&
           same_bits(a.line_width, b.line_width) && std::ranges::equal(a.saved, b.saved, same_saved);
}

bool same_glyph(const PositionedGlyph& a, const PositionedGlyph& b) {
    const auto same_box = [](const Box& p, const Box& q) {
        return same_bits(p.x0, q.x0) && same_bits(p.y0, q.y0) && same_bits(p.x1, q.x1) && same_bits(p.y1, q.y1);
    };
    const auto same_point = [](const Point& p, const Point& q) { return same_bits(p.x, q.x) && same_bits(p.y, q.y); };
    // Location, text and flags count as well as geometry, so glyphs that look alike but come from
    // different operations are not the same.
    return glyph_location(a) == glyph_location(b) && a.font_key == b.font_key && a.text == b.text &&
           same_box(a.box, b.box) && same_point(a.start, b.start) && same_point(a.end, b.end) &&
           same_bits(a.size, b.size) && same_bits(a.font_size, b.font_size) &&
           same_bits(a.horizontal_scale, b.horizontal_scale) && same_bits(a.char_spacing, b.char_spacing) &&
           same_bits(a.tj_adjustment, b.tj_adjustment) && a.invisible == b.invisible && a.covered == b.covered &&
           a.is_space == b.is_space;
}

std::expected<ResumeEnd, PdfError> resume_page_content(InterpretContext& context, const std::vector<ContentOp>& ops,
                                                       const PdfDictionary& fonts, const PdfDictionary& xobjects,
                                                       const ResumePoint& from, const JoinTest& joins) {
    // Operations before the point are not run again, so their work is taken over from it. The
    // output lists are not touched here; the run appends to them as they stand.
    context.work = from.work;
    return Interpreter(context, fonts, xobjects, from.state).run_from(ops, from.ops_done, &joins);
}

std::string font_cache_key(const ContentOwner& owner, const std::string& name) {
    // Page fonts keep their bare name, such as F1. The same name in form 12 0 becomes "12R0/F1".
    if (!owner) return name;
    return fmt::format("{}R{}/{}", owner->number, owner->generation, name);
}

std::expected<void, PdfError> interpret_content(InterpretContext& context, const std::vector<ContentOp>& ops,
                                                const PdfDictionary& fonts, const PdfDictionary& xobjects,
                                                const ContentOwner& owner, const Matrix& ctm, TextState text_state,
                                                std::uint64_t depth) {
    // Each call gets a new interpreter, so unmatched Saves and an unfinished path disappear with
    // it when the content ends.
    return Interpreter(context, fonts, xobjects, owner, ctm, std::move(text_state), depth).run(ops);
}

}  // namespace velkora::pdf
