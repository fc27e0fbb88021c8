#include "zip_archive.hpp"

#include <fmt/format.h>
#include <zip.h>

namespace velkora::compare::office {
namespace {

std::string zip_error_text(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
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
        default: return fmt::format("ошибка ZIP: {}", zip_error_strerror(error));
    }
}

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

struct ZipArchive::Handle {
    zip_t* zip = nullptr;
    ~Handle() {
        if (zip != nullptr) zip_discard(zip);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::expected<ZipArchive, std::string> ZipArchive::open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        zip_source_free(source);
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    zip_error_fini(&error);
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    return ZipArchive(std::move(handle));
}

bool ZipArchive::contains(std::string_view name) const {
    return zip_name_locate(handle_->zip, std::string(name).c_str(), 0) >= 0;
}

std::expected<std::string, MemberError> ZipArchive::read(std::string_view name) const {
    const std::string member(name);
    const zip_int64_t index = zip_name_locate(handle_->zip, member.c_str(), 0);
    if (index < 0) return std::unexpected(MemberError{MemberFailure::Missing, "нет части"});
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle_->zip, at, 0, &stat) != 0)
        return std::unexpected(MemberError{MemberFailure::Missing, "нет части"});
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        return std::unexpected(MemberError{MemberFailure::Missing, "часть зашифрована"});
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxMemberBytes)
        return std::unexpected(MemberError{MemberFailure::TooLarge, member_too_large_text(name)});

    zip_file_t* file = zip_fopen_index(handle_->zip, at, 0);
    if (file == nullptr) return std::unexpected(MemberError{MemberFailure::Missing, "часть не открывается"});
    std::string content;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) content.reserve(stat.size);
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            std::string text = zip_error_text(zip_file_get_error(file));
            zip_fclose(file);
            return std::unexpected(MemberError{MemberFailure::Damaged, std::move(text)});
        }
        if (got == 0) break;
        if (content.size() + static_cast<std::uint64_t>(got) > kMaxMemberBytes) {
            zip_fclose(file);
            return std::unexpected(MemberError{MemberFailure::TooLarge, member_too_large_text(name)});
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (const int closed = zip_fclose(file); closed != 0)
        return std::unexpected(MemberError{MemberFailure::Damaged, zip_error_text(closed)});
    return content;
}

std::string member_too_large_text(std::string_view name) {
    return fmt::format("часть {} больше 128 МиБ", name);
}

}  // namespace velkora::compare::office
