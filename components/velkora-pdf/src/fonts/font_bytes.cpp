/*
 * Supplies the bytes of a font from a string it owns or from a read-only mapping of a file, behind
 * one pointer and size. Opening a file tries the mapping first and keeps it only if it can be
 * guarded; otherwise, or if the file is empty, the file is read into memory.
 */
#include "velkora-pdf/font_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"

#include "fonts/file_reads.hpp"
#include "fonts/mapping_guard.hpp"

namespace velkora::pdf {
namespace {

PdfError file_error(const std::filesystem::path& path, int error) {
    return PdfError::io(fmt::format("{}: {}", path.string(), std::system_category().message(error)));
}

using detail::Descriptor;

std::expected<std::string, PdfError> read_all(const std::filesystem::path& path, int fd, std::size_t size) {
    std::string bytes(size, '\0');
    const long done = detail::read_range(fd, bytes.data(), size, 0);
    if (done < 0) return std::unexpected(file_error(path, errno));
    bytes.resize(static_cast<std::size_t>(done));  // a file that shrank meanwhile: what is there is taken
    return bytes;
}

}  // namespace

// The pointer is taken from held_, not from the parameter, so held_ has to be initialised before
// data_ and size_.
FontBytes::FontBytes(std::string held) : held_(std::move(held)), data_(held_.data()), size_(held_.size()) {}

FontBytes::FontBytes(const char* mapping, std::size_t size) : data_(mapping), size_(size), mapped_(true) {}

FontBytes::~FontBytes() {
    if (!mapped_) return;
    // The guard goes first: once unmapped, the address range may be given to another mapping.
    detail::unguard_mapping(data_);
    ::munmap(const_cast<char*>(data_), size_);
}

SharedFontBytes FontBytes::hold(std::string bytes) { return SharedFontBytes(new FontBytes(std::move(bytes))); }

std::expected<SharedFontBytes, PdfError> FontBytes::map_file(const std::filesystem::path& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(file_error(path, errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return std::unexpected(file_error(path, errno));
    // fstat succeeded, so errno holds no reason here and EINVAL is reported instead.
    if (!S_ISREG(status.st_mode)) return std::unexpected(file_error(path, EINVAL));
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero.
    if (size > 0) {
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
        if (mapping != MAP_FAILED) {
            // Glyphs are read here and there, never in file order: no read-ahead around them.
            ::madvise(mapping, size, MADV_RANDOM);
            // Created before guarding, because the guard receives the address of its damaged_
            // flag. If guarding fails, clearing mapped_ keeps the destructor from unmapping a
            // second time.
            std::unique_ptr<FontBytes> bytes(new FontBytes(static_cast<const char*>(mapping), size));
            if (detail::guard_mapping(mapping, size, &bytes->damaged_)) return SharedFontBytes(std::move(bytes));
            // Unguarded, the mapping is let go and the file read instead.
            bytes->mapped_ = false;
            ::munmap(mapping, size);
        }
    }
    VELKORA_TRY(auto held, read_all(path, file.fd, size));
    return hold(std::move(held));
}

}  // namespace velkora::pdf
