#pragma once
// The document layer's services as its tests use them, without the layers above: a shell without
// a window over the folders of one run, and document services whose engines are missing (no
// PDFium, no font set, no recognition) and whose log goes to the run's folder with the clock at 0.
// Nothing asks for recognition: the services hear no request for it.

#include <optional>
#include <string>
#include <vector>

#include "velkora-app-base/log.hpp"
#include "velkora-documents/services.hpp"

#include "app_base_fixture.hpp"
#include "fake_shell.hpp"

namespace velkora::test_support {

struct DocumentsHarness {
    Folders folders;
    FakeShell shell{folders.resolver, {"velkora"}};
    DocumentServices documents;

    DocumentsHarness() {
        documents.log_sink = LogSink::open(
            *folders.resolver->log, [] { return std::int64_t{0}; }, -1);
        documents.fonts_error = std::optional<std::string>("нет шрифтов");
        documents.ocr_error = std::optional<std::string>("нет моделей");
        documents.pdfium_error = std::optional<std::string>("нет pdfium");
    }

    std::vector<std::string> log_lines() const { return lines_of(read_text(folders.log_file())); }
};

}  // namespace velkora::test_support
