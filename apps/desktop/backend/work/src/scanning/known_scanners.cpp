/*
 * Keeps the addresses of scanners found earlier in a JSON file, an array of strings in the
 * configuration directory. Saving merges the new finds with what the file already holds and writes
 * the whole list again. Loading is forgiving: a file that is missing or malformed counts as an
 * empty list.
 */
#include "velkora-work/scanning/known_scanners.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/files.hpp"

namespace velkora::scanning {
namespace {

// One lock over every load, merge and write of the file in this process.
std::mutex& known_scanners_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::vector<std::string> load_known_scanners(const std::filesystem::path& config_dir) {
    auto bytes = read_file(config_dir / kKnownScannersFile);
    if (!bytes) return {};
    auto parsed = parse_json(*bytes);
    if (!parsed || !parsed->is_array()) return {};
    std::vector<std::string> bases;
    for (const Json& entry : *parsed) {
        // One entry of another type discards the whole list, including the strings already read.
        if (!entry.is_string()) return {};
        bases.push_back(entry.get<std::string>());
    }
    return bases;
}

std::string known_scanners_text(const std::vector<std::string>& bases) {
    // With the replace handler, invalid UTF-8 in an address becomes a replacement character; the
    // default handler would throw.
    return Json(bases).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, AppError> save_known_scanners(const std::filesystem::path& config_dir,
                                                  const std::vector<ScannerCaps>& found) {
    // A search that found nothing leaves the file untouched.
    if (found.empty()) return {};
    // Held from the read to the write, so that two saves at once cannot overwrite each other's
    // additions. The mutex is not recursive, so load_known_scanners must not take it itself.
    std::lock_guard guard(known_scanners_lock());
    std::vector<std::string> bases;
    const auto add = [&bases](const std::string& base) {
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
    };
    // New finds go in front, so the cut below drops the oldest entries at the tail. Finding C when
    // the file holds A, B, C gives C, A, B.
    for (const ScannerCaps& caps : found) add(caps.base);
    for (const std::string& old : load_known_scanners(config_dir)) add(old);
    if (bases.size() > kMaxKnownScanners) bases.resize(kMaxKnownScanners);
    std::error_code error;
    std::filesystem::create_directories(config_dir, error);
    if (error) return std::unexpected(AppError::of(ErrorKind::System, error.message()));
    VELKORA_TRY_VOID(write_file_safely(config_dir / kKnownScannersFile, known_scanners_text(bases)));
    return {};
}

}  // namespace velkora::scanning
