#pragma once
// A ZIP archive over bytes held in memory, read member by member, for the office formats. A
// member is read whole, decompressed, with its CRC checked; a member that declares or inflates
// to more than kMaxMemberBytes is refused, so a small file cannot expand without bound.
// Descriptions are Russian phrases in lower case.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velkora::compare::office {

inline constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{128} << 20;

enum class MemberFailure : std::uint8_t {
    Missing,   // no member of that exact name, or it is encrypted or cannot be opened
    TooLarge,  // declared or inflated past kMaxMemberBytes
    Damaged,   // reading or decompressing failed, or the CRC does not match
};

struct MemberError {
    MemberFailure failure = MemberFailure::Missing;
    std::string text;  // the description
};

class ZipArchive {
public:
    // Reads the central directory. `bytes` must outlive the archive (a temporary string is
    // refused). Error: the description ("это не ZIP-архив", "архив повреждён", ...).
    static std::expected<ZipArchive, std::string> open(std::string_view bytes);
    static std::expected<ZipArchive, std::string> open(std::string&&) = delete;

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // Whether a member of this exact name (letter case counts) exists.
    bool contains(std::string_view name) const;

    // The whole content of the member of this exact name.
    std::expected<std::string, MemberError> read(std::string_view name) const;

private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// "часть {name} больше 128 МиБ".
std::string member_too_large_text(std::string_view name);

}  // namespace velkora::compare::office
