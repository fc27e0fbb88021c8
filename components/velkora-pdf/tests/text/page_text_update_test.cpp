// A page's interpretation updated after a change of its content is the fresh interpretation of
// the changed page, value for value: random splices of the content of built pages and of files
// of three producers, each update made from the one before, compared with a fresh reading.

#include "velkora-pdf/page_text_update.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/writer.hpp"

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

// Everything a reader of the scan or the next update can see, numbers bit for bit.
std::string describe(const PageTextScan& scan, const PageTextTrace& trace) {
    // The result is one long text that is compared as a whole, so a value added to the scan or the
    // trace is checked by these tests only once it is written here too.
    std::string out;
    // The {:a} format writes a double in hexadecimal floating point, so values that differ only in
    // the last bit, or in the sign of a zero, give different text. A rounded decimal format would
    // let such differences pass.
    const auto box = [&](const Box& b) { out += fmt::format("[{:a} {:a} {:a} {:a}]", b.x0, b.y0, b.x1, b.y1); };
    const auto location = [&](const GlyphLocation& g) {
        // An absent TJ element or owner is written as -1, which keeps it apart from element 0 and
        // from every object number.
        out += fmt::format("({} {} {} {} {})", g.tj_element ? static_cast<std::int64_t>(*g.tj_element) : -1, g.op_index,
                           g.byte_offset, g.byte_length, g.owner ? static_cast<std::int64_t>(g.owner->number) : -1);
    };
    out += "content " + scan.content.bytes + "\n";
    for (const ContentSegment& s : scan.content.segments)
        out += fmt::format("segment {} {} {}\n", s.stream.number, s.start, s.end);
    // Operations are compared by byte range as well as by name and operands. An update that keeps
    // an operation lying after a splice must therefore have shifted its ranges, down to those of
    // the elements inside a TJ array.
    for (const ContentOp& op : scan.ops) {
        out += fmt::format("op {} {}-{}", op.operator_name, op.range.start, op.range.end);
        for (const ContentOperand& operand : op.operands) {
            out += fmt::format(" <{}-{} ", operand.range.start, operand.range.end);
            write_object(operand.value, out);
            for (const ByteRange& element : operand.element_ranges)
                out += fmt::format(" {}-{}", element.start, element.end);
            out += ">";
        }
        out += "\n";
    }
    for (const PdfWord& w : scan.words) {
        out += fmt::format("word {} {} {} {:a} {} {} {} {} {} {} {} {} ", w.id, w.text, w.font_name, w.size,
                           w.font_has_program, w.font_key, w.font_resource_name, w.not_editable_reason.value_or("-"),
                           w.invisible, w.hidden, w.editable,
                           w.owner ? static_cast<std::int64_t>(w.owner->number) : -1);
        box(w.bbox);
        out += fmt::format(" {:a} {:a} {:a} {:a} {:a} {:a} {:a} ", w.baseline_start.x, w.baseline_start.y,
                           w.baseline_end.x, w.baseline_end.y, w.font_size, w.horizontal_scale, w.char_spacing);
        for (const GlyphLocation& g : w.glyphs) location(g);
        out += "\n";
    }
    for (const GlyphPlacement& g : scan.glyphs) {
        out += "placement ";
        location(g.location);
        box(g.box);
        out += fmt::format(" {:a}\n", g.tj_adjustment);
    }
    for (const Box& b : scan.image_bounds) box(b);
    for (const ImagePlacement& image : scan.images) {
        out += fmt::format("\nimage {} {} {:a} {:a} ", image.name, image.op_index, image.ctm.a, image.ctm.e);
        box(image.box);
    }
    out += "\nrules ";
    for (const Box& b : scan.ruled_lines) box(b);
    out += fmt::format("\nfonts {} ", scan.fonts.table_entries);
    // A key that is in the load order but not in the font map gets a question mark. The map's size
    // follows on the next line, so a font held in the map but absent from the order shows up as
    // well.
    for (const std::string& key : scan.fonts.load_order) out += key + (scan.fonts.fonts.contains(key) ? " " : "? ");
    out += fmt::format("({})\nforms", scan.fonts.fonts.size());
    // Of a form only the object number and the count of its operations are compared, not the
    // operations themselves.
    for (const auto& [id, form] : scan.forms) out += fmt::format(" {}:{}", id.number, form.ops.size());
    for (const PositionedGlyph& g : trace.glyphs) {
        out += "\nglyph ";
        location(glyph_location(g));
        out += fmt::format(" {} {} ", g.font_key, g.text.value_or("-"));
        box(g.box);
        out += fmt::format(" {:a} {:a} {:a} {:a} {:a} {:a} {:a} {:a} {:a} {} {} {}", g.start.x, g.start.y, g.end.x,
                           g.end.y, g.size, g.font_size, g.horizontal_scale, g.char_spacing, g.tj_adjustment,
                           g.invisible, g.covered, g.is_space);
    }
    out += "\nstarts";
    for (const std::uint32_t start : trace.word_starts) out += fmt::format(" {}", start);
    out += "\ncovers ";
    for (const Box& b : trace.covers) box(b);
    // The work and byte counters are part of the comparison, so an update has to leave them at the
    // values a fresh reading arrives at, not at the sum of what both readings cost.
    out += fmt::format("\nwork {} bytes {}\n", trace.work, trace.content_bytes);
    return out;
}

// The first line where two descriptions differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
    // The search runs over the length of the shorter text, because mismatch with three iterators
    // would otherwise read past the end of b. If one text is the beginning of the other, the
    // position found is the shorter length.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin())
            .first -
        a.begin());
    const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    // The texts agree before the position found, so one line start serves both. The cut at 300
    // characters keeps a long line from flooding the failure message.
    return fmt::format("updated: {}\nfresh:   {}", a.substr(line, 300), b.substr(line, 300));
}

// Operations a random splice puts in.
const char* const kPieces[] = {
    "q ",
    "Q ",
    "BT ",
    "ET ",
    "(new) Tj ",
    "[(a) -250 (bc)] TJ ",
    "0 -12 Td ",
    "/F1 9 Tf ",
    "/F2 11 Tf ",
    "1 0 0 1 5 5 cm ",
    "T* ",
    "2 Tc ",
    "90 Tz ",
    "10 10 200 1 re f ",
    "3 Tr ",
    "0 Tr ",
    "1 0 0 1 50 600 Tm ",
    "/Im Do ",
    "(x",
    ") ",
    "[",
    "] ",
    "% note\n",
    " ",
    "\n",
};

// GoogleTest makes a new fixture object for each test, so the generator starts from 58 again every
// time, and a test that seeds it itself does not affect the others. Within a test the splices
// depend on the order of the calls to below, so an added draw changes every splice after it.
class PageTextUpdate : public ::testing::Test {
protected:
    std::mt19937 random{58};

    // Draws from 0 to n - 1. The argument must be at least 1, since n - 1 wraps around at zero;
    // the callers test for empty lists and bodies first.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    // A splice of one content stream of the page: mostly one operation replaced the way a word
    // edit replaces it, now and then random operations or bytes put in or taken out.
    void splice(PdfDocument& document, const PageTextScan& scan) {
        const ContentSegment& segment = scan.content.segments[below(scan.content.segments.size())];
        // Segment ranges are offsets in the joined content. Subtracting segment.start from them
        // gives offsets in the body of this one stream.
        std::string body = scan.content.bytes.substr(segment.start, segment.end - segment.start);
        std::vector<const ContentOp*> inside;
        // An operation can begin in one stream and end in the next, its operands before the join
        // and its operator after it. Only those lying wholly in the chosen segment can be replaced
        // within its body.
        for (const ContentOp& op : scan.ops)
            if (op.range.start >= segment.start && op.range.end <= segment.end) inside.push_back(&op);
        // Kinds 0 to 5 replace an operation, 6 to 8 insert pieces and 9 erases bytes. With no
        // whole operation in the segment, kinds 0 to 5 insert pieces as well; kind 9 on an empty
        // body writes the stream back as it was.
        const std::size_t kind = below(10);
        if (kind < 6 && !inside.empty()) {
            // An operation replaced by two or three: its own bytes cut and joined with others.
            const ContentOp& op = *inside[below(inside.size())];
            const std::size_t start = op.range.start - segment.start, end = op.range.end - segment.start;
            const std::string own = body.substr(start, end - start);
            // Kinds 0 to 2 put two new TJ operations with a change of font before the operation
            // and keep its own bytes. Kind 3 doubles it, which unbalances a q or a BT, kind 4 puts
            // a random piece in its place and kind 5 removes it.
            std::string replacement = kind < 3 ? "[(ab) 120 (c)] TJ /F2 10 Tf [(d)] TJ /F1 10 Tf " + own : own;
            if (kind == 3) replacement = own + " " + own;
            if (kind == 4) replacement = kPieces[below(std::size(kPieces))];
            if (kind == 5) replacement = "";
            body.replace(start, end - start, replacement);
        } else if (kind < 9) {
            std::string pieces;
            for (std::size_t n = 1 + below(3); n > 0; --n) pieces += kPieces[below(std::size(kPieces))];
            // The position is any byte from 0 to the end inclusive, so one to three pieces can
            // land inside a string, a number or an operator name and change how everything after
            // them is parsed.
            body.insert(below(body.size() + 1), pieces);
        } else if (!body.empty()) {
            const std::size_t at = below(body.size());
            // Between 1 and 8 bytes go, but no more than remain: with 20 bytes and a position of
            // 17, the count is 1 to 3.
            body.erase(at, 1 + below(std::min<std::size_t>(8, body.size() - at)));
        }
        auto old = load_decoded_stream(document, segment.stream);
        // A fatal assertion leaves only this function, not the test that called it; the stream
        // then keeps its old content.
        ASSERT_TRUE(old && *old);
        set_stream_to_compress(document, segment.stream, std::move((*old)->dict), std::move(body));
    }

    // Runs `steps` splices on page `page`, each update made from the one before; answers how
    // many updates were made (the others refused, the fresh reading taken instead).
    std::size_t run(PdfDocument& document, std::uint64_t page, int steps) {
        auto first = interpret_traced(document, page);
        // ASSERT macros work only in functions returning void, so the failure is recorded with
        // EXPECT and the function left by hand.
        EXPECT_TRUE(first) << pdf_error_to_string(first.error());
        if (!first) return 0;
        TracedPageText current = std::move(*first);
        std::size_t updated = 0;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(fmt::format("step {}", step));
            if (current.scan.content.segments.empty()) break;
            splice(document, current.scan);
            // The fresh reading and the new inputs are both taken after the splice. The update
            // then works in place on the reading from before it, so current must still describe
            // the content the splice was cut from.
            auto fresh = interpret_traced(document, page);
            std::uint64_t content_bytes = 0;
            auto now = read_page_inputs(document, page, content_bytes);
            const bool made = now && update_page_text(document, current.scan, current.trace, std::move(*now));
            // Once a splice makes the page unreadable, the update has to refuse too. The run ends
            // there, as later steps would have nothing to be compared with.
            if (!fresh) {
                EXPECT_FALSE(made) << "updated a page that does not read: " << pdf_error_to_string(fresh.error());
                return updated;
            }
            if (made) {
                ++updated;
                const std::string a = describe(current.scan, current.trace), b = describe(fresh->scan, fresh->trace);
                EXPECT_TRUE(a == b) << first_difference(a, b);
                // Each update builds on the one before, so after a first difference the later
                // steps would only repeat the failure.
                if (a != b) return updated;
            } else {
                // After a refusal the whole reading is replaced, so nothing a refused update left
                // in it reaches the next step.
                current = std::move(*fresh);
            }
        }
        return updated;
    }
};

std::string words_page_content() {
    std::string content = "q 0 0 612 792 re W n\n";
    for (int line = 0; line < 30; ++line) {
        // Baselines go from 760 down to 180 in steps of 20, with F1 on even lines and F2 on odd
        // ones.
        content += fmt::format(
            "q 0 0 0 rg BT 56 {} Td /F{} 10 Tf [(line) -250 (number {}) 120 (and more)] TJ "
            "0 -6 Td (second part) Tj ET Q\n",
            760 - line * 20, 1 + line % 2, line);
        if (line % 7 == 3) content += fmt::format("50 {} 300 0.5 re f\n", 755 - line * 20);
        if (line == 20) content += "q 300 0 0 200 40 150 cm /Im Do Q\n";
    }
    // No leading is set, so T* returns to the start of the same line and the second string is
    // shown over the first.
    content += "BT /F1 12 Tf 1 0 0 1 72 40 Tm (after) Tj T* (the image) Tj ET /Fm Do\n";
    return content;
}

PdfBuilder words_page() {
    PdfBuilder builder = testing::one_page(words_page_content(),
                                           "<</Font<</F1 10 0 R/F2 11 0 R>>/XObject<</Im 20 0 R/Fm 30 0 R>>>>");
    std::string widths;
    // Widths run from 400 to 700 in a cycle of seven codes: code 32 leaves 4 over 7 and gets 600.
    // Uneven widths make a wrongly kept or shifted glyph visible in the boxes.
    for (int code = 32; code < 256; ++code) widths += fmt::format(" {}", 400 + code % 7 * 50);
    builder.object(10, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/FirstChar 32/Widths[" + widths + "]>>");
    builder.object(11, "<</Type/Font/Subtype/Type1/BaseFont/Times-Roman>>");
    builder.stream(20, "/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray", "x");
    // The form names F1 but has no /Resources of its own.
    builder.stream(30, "/Subtype/Form/BBox[0 0 100 100]", "BT /F1 8 Tf 400 700 Td (form text) Tj ET");
    return builder;
}

// The same page with its content cut into two streams at a line.
PdfBuilder two_stream_page() {
    PdfBuilder builder = words_page();
    const std::string content = words_page_content();
    // The cut comes just after the first line feed past the middle, so the first stream ends with
    // a whole line.
    const std::size_t cut = content.find("\n", content.size() / 2) + 1;
    builder.object(3,
                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[4 0 R 5 0 R]"
                   "/Resources<</Font<</F1 10 0 R/F2 11 0 R>>/XObject<</Im 20 0 R/Fm 30 0 R>>>>>>");
    builder.stream(4, "", content.substr(0, cut));
    builder.stream(5, "", content.substr(cut));
    return builder;
}

TEST_F(PageTextUpdate, BuiltPageUpdatesAsAFreshReadingGivesIt) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        random.seed(seed);
        // Odd seeds use the page with one stream, even seeds the one with two.
        auto document = (seed % 2 ? words_page() : two_stream_page()).load();
        ASSERT_TRUE(document);
        const std::size_t updated = run(*document, 0, 120);
        // An updater that always refused would never differ from the fresh reading, so at least
        // half of the 120 steps must really be updates. A run cut short by an unreadable page
        // counts only the updates made until then.
        EXPECT_GE(updated, 60U);
    }
}

TEST_F(PageTextUpdate, ProducerFilesUpdateAsAFreshReadingGivesThem) {
    const std::string source = VELKORA_PDF_SOURCE_FIXTURE_DIR;
    const std::string built = VELKORA_PDF_FIXTURE_DIR;
    for (const std::string& path :
         {source + "/text/libreoffice-cyrillic.pdf", source + "/text/pdftex-t2a.pdf",
          source + "/pictures/libreoffice-two-pages.pdf", built + "/text/reportlab-truetype.pdf"}) {
        SCOPED_TRACE(path);
        // Every file starts from the same seed, so a failure in one can be repeated without
        // running the others.
        random.seed(11);
        auto document = load_pdf_document(testing::read_file(path));
        ASSERT_TRUE(document) << pdf_error_to_string(document.error());
        const std::size_t updated = run(**document, 0, 80);
        EXPECT_GE(updated, 30U);
    }
}

// The document keeps the reading of the page across changes of its content and reads it again
// from the kept one; a change of a font the page reads drops it and the page is read afresh.
TEST_F(PageTextUpdate, KeptReadingFollowsTheDocument) {
    auto document = words_page().load();
    ASSERT_TRUE(document);
    for (int step = 0; step < 20; ++step) {
        auto kept = shared_page_text(*document, 0);
        ASSERT_TRUE(kept);
        splice(*document, **kept);
        // The test lets go of its own pointer once the splice has used it, so it does not hold the
        // old reading while the document makes the next one.
        kept->reset();
        // Object 11 is font F2, which the odd lines use. The steps after this one go on with the
        // empty dictionary in its place.
        if (step == 10) set_object(*document, 11, 0, PdfObject::make_dictionary(PdfDictionary{}));
        auto now = shared_page_text(*document, 0);
        auto fresh = interpret_traced(*document, 0);
        ASSERT_EQ(now.has_value(), fresh.has_value());
        if (!now) continue;
        // Only the scan is handed out by the document, so both sides are described with an empty
        // trace and the comparison covers the scan alone.
        EXPECT_EQ(describe(**now, PageTextTrace{}), describe(fresh->scan, PageTextTrace{})) << "step " << step;
        const auto words = page_words(*document, 0);
        ASSERT_TRUE(words);
        EXPECT_EQ(words->size(), fresh->scan.words.size());
    }
}

}  // namespace
}  // namespace velkora::pdf
