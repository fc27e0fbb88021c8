#pragma once
// The document layer's services as its tests use them, without the layers above: a shell without
// a window over the folders of one run, the log in the run's folder with the clock at 0, and the
// engines the test asks for (velkora-documents/setup.hpp), by default all missing: no PDFium, no
// font set, no recognition. Nothing asks for recognition: the services hear no request for it.

#include <optional>
#include <string>
#include <vector>

#include "velkora-app-base/log.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/setup.hpp"

#include "app_base_fixture.hpp"
#include "fake_shell.hpp"

namespace velkora::test_support {

struct DocumentsHarness {
    Folders folders;
    FakeShell shell{folders.resolver, {"velkora"}};
    DocumentServices documents;

    explicit DocumentsHarness(const DocumentEngineChoice& engines = missing_engines()) {
        set_up_documents(documents,
                         LogSink::open(
                             *folders.resolver->log, [] { return std::int64_t{0}; }, -1),
                         document_engines(engines, folders.resolver->resource));
    }

    // Every engine missing, with the texts the application's tests give them.
    static DocumentEngineChoice missing_engines() { return {"нет pdfium", "нет шрифтов", "нет моделей"}; }
    // The build's PDFium and font set, recognition missing.
    static DocumentEngineChoice pdfium_and_fonts() { return {std::nullopt, std::nullopt, "нет моделей"}; }

    std::vector<std::string> log_lines() const { return lines_of(read_text(folders.log_file())); }
};

}  // namespace velkora::test_support
