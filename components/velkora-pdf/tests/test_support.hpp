#pragma once
// Helpers shared by the velkora-pdf tests.

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <zlib.h>

#include "velkora-pdf/error.hpp"

// Fails the test with the error's display text when `result` holds an error.
#define ASSERT_OK(result) ASSERT_TRUE((result).has_value()) << velkora::pdf::pdf_error_to_string((result).error())

namespace velkora::pdf {

// Shows errors by their display text in test failures.
inline void PrintTo(const PdfError& error, std::ostream* out) { *out << pdf_error_to_string(error); }

}  // namespace velkora::pdf

namespace velkora::pdf::testing {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string fixture_path(std::string_view name) {
    return std::string(VELKORA_PDF_FIXTURE_DIR) + "/" + std::string(name);
}

inline std::string zlib_compress(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
    EXPECT_EQ(status, Z_OK);
    out.resize(size);
    return out;
}

}  // namespace velkora::pdf::testing
