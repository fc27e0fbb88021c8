#include "velkora-test-support/outside_readers.hpp"

#include <algorithm>
#include <cctype>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "velkora-test-support/run_tool.hpp"

namespace velkora::testing {
namespace {

// One complaint: the reader and the line it printed.
struct Complaint {
    std::string reader;
    std::string line;
};

// The line with every run of digits as "#", so that offsets and object numbers that a rewrite
// moves match the original's.
std::string without_numbers(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) out += c;
        else if (out.empty() || out.back() != '#') out += '#';
    }
    return out;
}

// What a reader says about itself on every run, not about the file: mutool built without colour
// management.
constexpr std::string_view kReaderNotices[] = {"warning: ICC support is not available"};

void add_lines(const std::string& reader, const std::string& text, std::vector<Complaint>& out) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (std::find(std::begin(kReaderNotices), std::end(kReaderNotices), line) != std::end(kReaderNotices)) continue;
        out.push_back({reader, line});
    }
}

// What one reader printed about the file's content on its error output, and its failure.
std::vector<Complaint> reader_complaints(const std::string& reader, const std::vector<std::string>& arguments) {
    const ToolResult result = run_tool_for_errors(arguments);
    std::vector<Complaint> out;
    add_lines(reader, result.output, out);
    if (result.exit_code != 0) out.push_back({reader, "ended with " + std::to_string(result.exit_code)});
    return out;
}

// qpdf --check of `path`: the lines of its report that are not the report of a clean file, the
// file's name in them left out (it names the file it checks).
std::vector<Complaint> qpdf_complaints(const std::vector<std::string>& arguments, const std::string& path) {
    const ToolResult result = run_tool(arguments);
    std::vector<Complaint> out;
    if (result.exit_code == 0 && result.output.find("WARNING") == std::string::npos) return out;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("WARNING") == std::string::npos && line.find("rror") == std::string::npos) continue;
        for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), "FILE");
        out.push_back({"qpdf", line});
    }
    out.push_back({"qpdf", "--check ended with " + std::to_string(result.exit_code)});
    return out;
}

// Every reader's complaints about `file`, the readers run side by side.
std::vector<Complaint> all_complaints(const std::filesystem::path& file, const std::string& password) {
    const std::string path = file.string();
    std::vector<std::string> poppler_password, mutool_password, qpdf_arguments{"qpdf", "--check"};
    if (!password.empty()) {
        poppler_password = {"-upw", password};
        mutool_password = {"-p", password};
        qpdf_arguments.push_back("--password=" + password);
    }
    qpdf_arguments.push_back(path);
    const auto with = [](std::vector<std::string> head, const std::vector<std::string>& middle,
                         std::vector<std::string> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    auto text = std::async(std::launch::async, reader_complaints, "pdftotext",
                           with({"pdftotext"}, poppler_password, {path, "/dev/null"}));
    auto pictures = std::async(std::launch::async, reader_complaints, "pdftoppm",
                               with({"pdftoppm", "-r", "72"}, poppler_password, {path}));
    auto drawing = std::async(
        std::launch::async, reader_complaints, "mutool",
        with({"mutool", "draw", "-q", "-r", "36", "-F", "pgm", "-o", "/dev/null"}, mutool_password, {path}));
    std::vector<Complaint> out = qpdf_complaints(qpdf_arguments, path);
    for (auto* reader : {&text, &pictures, &drawing}) {
        std::vector<Complaint> some = reader->get();
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

// How often each reader prints each line about a file, numbers left out.
using LineCounts = std::map<std::pair<std::string, std::string>, int>;

// The counts of an original file, read once per path, size and time of change.
const LineCounts& original_counts(const std::filesystem::path& original, const std::string& password) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::uintmax_t, std::filesystem::file_time_type, std::string>, LineCounts>
        known;
    std::error_code ignored;
    const auto key = std::tuple{std::filesystem::absolute(original).string(),
                                std::filesystem::file_size(original, ignored),
                                std::filesystem::last_write_time(original, ignored), password};
    {
        std::lock_guard lock(mutex);
        if (const auto found = known.find(key); found != known.end()) return found->second;
    }
    LineCounts counts;
    for (const Complaint& complaint : all_complaints(original, password))
        ++counts[{complaint.reader, without_numbers(complaint.line)}];
    std::lock_guard lock(mutex);
    return known.try_emplace(key, std::move(counts)).first->second;
}

}  // namespace

std::string outside_reader_complaints(const std::filesystem::path& file, const ReaderOptions& options) {
    LineCounts allowed;
    if (!options.original.empty()) allowed = original_counts(options.original, options.password);
    std::string out;
    for (const Complaint& complaint : all_complaints(file, options.password)) {
        int& left = allowed[{complaint.reader, without_numbers(complaint.line)}];
        if (left > 0) {
            --left;
            continue;
        }
        out += complaint.reader + ": " + complaint.line + "\n";
    }
    return out;
}

}  // namespace velkora::testing
