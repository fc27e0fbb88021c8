#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// value goes away. Throws std::runtime_error when the folder cannot be made.

#include <filesystem>
#include <string>
#include <string_view>

namespace velkora::testing {

class TempFolder {
public:
    // The folder's name starts with `prefix` and ends with six random characters.
    explicit TempFolder(std::string_view prefix = "velkora-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Writes `bytes` to a file of that name in the folder and answers its path.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace velkora::testing
