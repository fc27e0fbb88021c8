#pragma once
// A ZIP archive over bytes held in memory, read member by member, for the office formats. A
// member is read whole, decompressed, with its CRC checked; a member that declares or inflates
// to more than kMaxMemberBytes is refused, so a small file cannot expand without bound.
// Errors carry Russian phrases in lower case.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "velkora-compare/source_error.hpp"

namespace velkora::compare::office {

inline constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{128} << 20;

class ZipArchive {
public:
    // Reads the central directory. `bytes` must outlive the archive (a temporary string is
    // refused). Error: mostly ArchiveUnreadable ("это не ZIP-архив", "архив повреждён", ...).
    static std::expected<ZipArchive, SourceReadError> open(std::string_view bytes);
    static std::expected<ZipArchive, SourceReadError> open(std::string&&) = delete;

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // Whether a member of this exact name (letter case counts) exists.
    bool contains(std::string_view name) const;

    // The whole content of the member of this exact name. Errors: MissingPart when there is no
    // member of that exact name, or it is encrypted or cannot be opened; TooLarge when it declares
    // or inflates past kMaxMemberBytes; mostly Damaged when reading or decompressing fails or the
    // CRC does not match.
    std::expected<std::string, SourceReadError> read(std::string_view name) const;

private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// "часть {name} больше 128 МиБ".
std::string member_too_large_text(std::string_view name);

}  // namespace velkora::compare::office
