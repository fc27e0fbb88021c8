#pragma once
// Builds small PDF files in memory for the document tests: numbered objects, object streams and
// a cross-reference (a classic table, or a stream when objects are packed).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "velkora-pdf/xref.hpp"

namespace velkora::pdf::testing {

class TestPdf {
public:
    explicit TestPdf(std::string header = "%PDF-1.7\n") : bytes_(std::move(header)) {}

    // Writes "number generation obj body endobj" and lists it in the cross-reference.
    TestPdf& object(std::uint32_t number, std::string_view body, std::uint16_t generation = 0) {
        entries_[number] = XrefInFile{bytes_.size(), generation};
        bytes_ += fmt::format("{} {} obj\n{}\nendobj\n", number, generation, body);
        return *this;
    }

    // Writes object stream `number` holding `objects` (number, text) in order, with `extra`
    // added to its dictionary, and lists each packed object at its index. /N and /First are
    // written unless `extra` already has them.
    TestPdf& object_stream(std::uint32_t number, const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                           std::string_view extra = "") {
        std::string header, body;
        for (const auto& [packed, text] : objects) {
            header += fmt::format("{} {} ", packed, body.size());
            body += text + "\n";
        }
        std::string dict = "/Type/ObjStm";
        if (extra.find("/N ") == std::string_view::npos) dict += fmt::format("/N {}", objects.size());
        if (extra.find("/First") == std::string_view::npos) dict += fmt::format("/First {}", header.size());
        object(number, fmt::format("<<{}{}/Length {}>>stream\n{}{}\nendstream", dict, extra,
                                   header.size() + body.size(), header, body));
        for (std::uint32_t i = 0; i < objects.size(); ++i) entries_[objects[i].first] = XrefInObjectStream{number, i};
        return *this;
    }

    // Sets the cross-reference entry of a number by hand.
    TestPdf& entry(std::uint32_t number, XrefEntry entry) {
        entries_[number] = entry;
        return *this;
    }

    // Where object `number` was written.
    std::uint64_t offset_of(std::uint32_t number) const { return std::get<XrefInFile>(entries_.at(number)).offset; }

    TestPdf& raw(std::string_view text) {
        bytes_ += text;
        return *this;
    }

    // The file with a classic table of entries 0 to the largest number (gaps free) and a trailer
    // of /Size and `trailer`. Packed entries cannot be written in a table: use with_xref_stream.
    std::string with_table(std::string_view trailer) const {
        std::string out = bytes_;
        const std::uint32_t size = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
        const std::size_t xref = out.size();
        out += fmt::format("xref\n0 {}\n", size);
        for (std::uint32_t n = 0; n < size; ++n) {
            const auto it = entries_.find(n);
            const auto* at = it == entries_.end() ? nullptr : std::get_if<XrefInFile>(&it->second);
            out += at ? fmt::format("{:010} {:05} n \n", at->offset, at->generation)
                      : std::string("0000000000 65535 f \n");
        }
        out += fmt::format("trailer\n<</Size {}{}>>\nstartxref\n{}\n%%EOF\n", size, trailer, xref);
        return out;
    }

    // The file with a cross-reference stream as object `number`, listing every entry and itself.
    std::string with_xref_stream(std::uint32_t number, std::string_view trailer) const {
        std::string out = bytes_;
        auto entries = entries_;
        const std::size_t xref = out.size();
        entries[number] = XrefInFile{xref, 0};
        const std::uint32_t size = entries.rbegin()->first + 1;
        std::string rows;
        auto put = [&rows](std::uint64_t type, std::uint64_t a, std::uint64_t b) {
            rows.push_back(static_cast<char>(type));
            for (int i = 3; i >= 0; --i) rows.push_back(static_cast<char>((a >> (8 * i)) & 0xFF));
            for (int i = 1; i >= 0; --i) rows.push_back(static_cast<char>((b >> (8 * i)) & 0xFF));
        };
        for (std::uint32_t n = 0; n < size; ++n) {
            const auto it = entries.find(n);
            if (it == entries.end() || std::holds_alternative<XrefFree>(it->second)) {
                put(0, 0, 0);
            } else if (const auto* at = std::get_if<XrefInFile>(&it->second)) {
                put(1, at->offset, at->generation);
            } else {
                const auto& packed = std::get<XrefInObjectStream>(it->second);
                put(2, packed.stream, packed.index);
            }
        }
        out += fmt::format("{} 0 obj\n<</Type/XRef/W[1 4 2]/Size {}{}/Length {}>>stream\n", number, size, trailer,
                           rows.size());
        out += rows;
        out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
        return out;
    }

private:
    std::string bytes_;
    std::map<std::uint32_t, XrefEntry> entries_;
};

}  // namespace velkora::pdf::testing
