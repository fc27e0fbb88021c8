#pragma once
// The long text document of the text benchmarks: bench/make_text_pdf.py (reportlab with
// embedded TrueType subsets), then qpdf to compress the streams and pack the objects into object
// streams, made once into a temporary folder of its own.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.hpp"

namespace velkora::pdf::bench {

struct TextDocument {
    std::filesystem::path folder;
    std::filesystem::path file;
    std::string bytes;
};

// Needs VELKORA_PDF_BENCH_DIR, the folder of make_text_pdf.py.
inline TextDocument make_text_document(const std::string& folder_prefix, int pages) {
    namespace fs = std::filesystem;
    TextDocument document;
    std::string pattern = (fs::temp_directory_path() / (folder_prefix + "-XXXXXX")).string();
    document.folder = ::mkdtemp(pattern.data());
    const fs::path raw = document.folder / "raw.pdf";
    document.file = document.folder / "text.pdf";
    run_ms({"/usr/bin/python3", VELKORA_PDF_BENCH_DIR "/make_text_pdf.py", raw.string(), std::to_string(pages)});
    run_ms({"qpdf", "--compress-streams=y", "--object-streams=generate", raw.string(), document.file.string()});
    std::ifstream file(document.file, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    document.bytes = bytes.str();
    return document;
}

}  // namespace velkora::pdf::bench
