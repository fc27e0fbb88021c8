#pragma once
// Helpers of the ground floor's tests: temporary folders, the folders of one run, environment
// variables, whole files and their lines, what the outside readers say of a saved file, and a
// socket node left behind. The helpers of the layers above include these.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-test-support/outside_readers.hpp"
#include "velkora-test-support/scoped_env.hpp"
#include "velkora-test-support/temp_folder.hpp"

#include "fake_shell.hpp"

namespace velkora::test_support {

namespace fs = std::filesystem;

using TempDir = velkora::testing::TempFolder;
using velkora::testing::ScopedEnv;

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What the outside readers say about the content of a saved file that they do not say about
// the file it was made from (outside_readers.hpp); empty when they read it as cleanly.
inline std::string reader_complaints(const fs::path& saved, const fs::path& original = {},
                                     const std::string& password = {}) {
    return velkora::testing::outside_reader_complaints(saved, {original, password});
}

// Leaves a socket's node at `path`, as a program that ended without removing it does.
inline void leave_socket_node(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// Folders of one test run under a temporary folder: resources, logs, config, data, machine.
struct Folders {
    TempDir root;
    std::shared_ptr<FixedPathResolver> resolver = std::make_shared<FixedPathResolver>();
    Folders() {
        resolver->resource = root / "resources";
        resolver->log = root / "logs";
        resolver->config = root / "config";
        resolver->data = root / "data";
        resolver->machine = root / "machine";
        fs::create_directories(*resolver->resource);
    }
    fs::path log_file() const { return *resolver->log / "velkora.log"; }
};

// Lines of a text without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace velkora::test_support
