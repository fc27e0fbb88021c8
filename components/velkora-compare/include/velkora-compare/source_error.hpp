#pragma once
// The error of the DOCX and spreadsheet readers: a read failure that carries its cause.

#include <string>

namespace velkora::compare {

struct SourceReadError {
    std::string cause;  // such as "docx: нет word/document.xml"
};

// "источник не прочитан: {cause}".
std::string source_error_to_string(const SourceReadError& error);

}  // namespace velkora::compare
