#pragma once
// The error of the DOCX and spreadsheet readers: why a source could not be read, and the cause
// as the user reads it.

#include <cstdint>
#include <string>

namespace velkora::compare {

// Why a source could not be read.
enum class SourceErrorKind : std::uint8_t {
    ArchiveUnreadable,  // the bytes are no ZIP archive, or its directory cannot be read
    UnknownFormat,      // the bytes are a workbook of no format the reader knows
    MissingPart,        // a part the format needs is absent, encrypted or cannot be opened, or a
                        // sheet names no part
    MalformedXml,       // a part's XML is not well formed, not UTF-8, or holds an unknown reference
    Damaged,            // a record, a value, compressed data or a file header is damaged or cut short
    TooLarge,           // over a limit: a part past 128 MiB, a sheet past its cell count
    Unsupported,        // a compression method, an encryption or a text encoding the reader does not
                        // read, a workbook under a password
    NoMemory,           // a library could not allocate
    LibraryMissing,     // libzip or FreeXL could not be loaded
    System,             // the system refused the file in memory the XLS reader hands to FreeXL
};

struct SourceReadError {
    SourceErrorKind kind;
    std::string cause;  // such as "docx: нет word/document.xml"
};

// "источник не прочитан: {cause}".
std::string source_error_to_string(const SourceReadError& error);

}  // namespace velkora::compare
