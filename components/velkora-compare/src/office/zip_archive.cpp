/*
 * Opens a ZIP archive held in memory through libzip, whose functions are reached through a library
 * table obtained at run time, and reads its members whole. open() wraps the caller's bytes in a
 * libzip source, opens the archive over it and gives it to a Handle, which discards it at the end.
 * contains() and read() go through that handle, so they must not be called on a moved-from
 * archive. libzip's own failures become a kind and a Russian phrase in zip_error(); those found
 * here are built with source_failure().
 */
#include "zip_archive.hpp"

#include <fmt/format.h>

#include "velkora-dynlib/zip.hpp"

#include "source_failure.hpp"

namespace velkora::compare::office {
namespace {

using dynlib::ZipLibrary;

std::string zip_error_text(const ZipLibrary& lib, zip_error_t* error) {
    switch (lib.zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP: return "это не ZIP-архив";
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK: return "архив повреждён";
        case ZIP_ER_CRC: return "контрольная сумма не совпала";
        case ZIP_ER_EOF:
        case ZIP_ER_READ: return "архив обрывается";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA: return "сжатые данные повреждены";
        case ZIP_ER_MEMORY: return "не хватило памяти";
        case ZIP_ER_COMPNOTSUPP: return "метод сжатия не поддерживается";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return "часть архива зашифрована";
        // fmt copies libzip's message, so the result stays valid after the error is finalised.
        default: return fmt::format("ошибка ZIP: {}", lib.zip_error_strerror(error));
    }
}

// The kind of a libzip error: its own where the code tells one, else `otherwise`.
SourceErrorKind zip_error_kind(const ZipLibrary& lib, zip_error_t* error, SourceErrorKind otherwise) {
    switch (lib.zip_error_code_zip(error)) {
        case ZIP_ER_MEMORY: return SourceErrorKind::NoMemory;
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return SourceErrorKind::Unsupported;
        // A broken or truncated archive lands here and takes the caller's kind: ArchiveUnreadable
        // from open(), Damaged from read().
        default: return otherwise;
    }
}

SourceReadError zip_error(const ZipLibrary& lib, zip_error_t* error, SourceErrorKind otherwise) {
    return {zip_error_kind(lib, error, otherwise), zip_error_text(lib, error)};
}

// For a bare code, such as zip_fclose returns. The text must be built before zip_error_fini, which
// may free the string that zip_error_strerror gave out.
SourceReadError zip_error(const ZipLibrary& lib, int code, SourceErrorKind otherwise) {
    zip_error_t error;
    lib.zip_error_init_with_code(&error, code);
    SourceReadError out = zip_error(lib, &error, otherwise);
    lib.zip_error_fini(&error);
    return out;
}

}  // namespace

struct ZipArchive::Handle {
    const ZipLibrary& lib;
    zip_t* zip = nullptr;
    ~Handle() {
        if (zip != nullptr) lib.zip_discard(zip);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Handle to destroy it.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::expected<ZipArchive, SourceReadError> ZipArchive::open(std::string_view bytes) {
    const auto& loaded = dynlib::zip_library();
    if (!loaded) return source_failure(SourceErrorKind::LibraryMissing, dynlib::describe(loaded.error()));
    const ZipLibrary& lib = *loaded;
    zip_error_t error;
    lib.zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it borrows the caller's bytes and makes no copy
    // of them.
    zip_source_t* source = lib.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        SourceReadError failed = zip_error(lib, &error, SourceErrorKind::ArchiveUnreadable);
        lib.zip_error_fini(&error);
        return std::unexpected(std::move(failed));
    }
    zip_t* zip = lib.zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        // A failed open leaves the source with the caller. After a successful one the archive owns
        // it, so the path below must not free it.
        lib.zip_source_free(source);
        SourceReadError failed = zip_error(lib, &error, SourceErrorKind::ArchiveUnreadable);
        lib.zip_error_fini(&error);
        return std::unexpected(std::move(failed));
    }
    lib.zip_error_fini(&error);
    auto handle = std::make_unique<Handle>(lib, zip);
    return ZipArchive(std::move(handle));
}

bool ZipArchive::contains(std::string_view name) const {
    return handle_->lib.zip_name_locate(handle_->zip, std::string(name).c_str(), 0) >= 0;
}

std::expected<std::string, SourceReadError> ZipArchive::read(std::string_view name) const {
    const ZipLibrary& lib = handle_->lib;
    const std::string member(name);
    const zip_int64_t index = lib.zip_name_locate(handle_->zip, member.c_str(), 0);
    if (index < 0) return source_failure(SourceErrorKind::MissingPart, "нет части");
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    lib.zip_stat_init(&stat);
    // libzip marks in stat.valid which fields it filled in; each field below is used after its bit
    // is tested.
    if (lib.zip_stat_index(handle_->zip, at, 0, &stat) != 0)
        return source_failure(SourceErrorKind::MissingPart, "нет части");
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        return source_failure(SourceErrorKind::MissingPart, "часть зашифрована");
    // Refuses by the declared size before anything is decompressed: 134217728 bytes pass,
    // 134217729 do not.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxMemberBytes)
        return source_failure(SourceErrorKind::TooLarge, member_too_large_text(name));

    zip_file_t* file = lib.zip_fopen_index(handle_->zip, at, 0);
    if (file == nullptr) return source_failure(SourceErrorKind::MissingPart, "часть не открывается");
    std::string content;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) content.reserve(stat.size);
    char buffer[1 << 16];
    // The declared size may be absent or wrong, so the running total is checked again before each
    // block is appended.
    for (;;) {
        const zip_int64_t got = lib.zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            // The error belongs to the open file, so it is turned into text before zip_fclose.
            SourceReadError failed = zip_error(lib, lib.zip_file_get_error(file), SourceErrorKind::Damaged);
            lib.zip_fclose(file);
            return std::unexpected(std::move(failed));
        }
        if (got == 0) break;
        if (content.size() + static_cast<std::uint64_t>(got) > kMaxMemberBytes) {
            lib.zip_fclose(file);
            return source_failure(SourceErrorKind::TooLarge, member_too_large_text(name));
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // Closing can still report an error; the content is then dropped and not returned.
    if (const int closed = lib.zip_fclose(file); closed != 0)
        return std::unexpected(zip_error(lib, closed, SourceErrorKind::Damaged));
    return content;
}

// The 128 is spelled out in the phrase and has to change together with kMaxMemberBytes.
std::string member_too_large_text(std::string_view name) { return fmt::format("часть {} больше 128 МиБ", name); }

}  // namespace velkora::compare::office
