#include "external_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace velkora::pdf::testing {

ToolResult run_tool(const std::vector<std::string>& arguments) {
    ToolResult result;
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (started == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        }
    }
    ::close(pipe_ends[0]);
    return result;
}

ToolResult qpdf_check(const std::string& path, const std::string& password) {
    std::vector<std::string> arguments{"qpdf"};
    if (!password.empty()) arguments.push_back("--password=" + password);
    arguments.push_back("--check");
    arguments.push_back(path);
    return run_tool(arguments);
}

bool qpdf_check_is_clean(const ToolResult& result) {
    return result.exit_code == 0 && result.output.find("WARNING") == std::string::npos &&
           result.output.find("No syntax or stream encoding errors") != std::string::npos;
}

std::string pdftotext(const std::string& path, const std::string& user_password, int page) {
    std::vector<std::string> arguments{"pdftotext", "-q", "-layout"};
    if (!user_password.empty()) {
        arguments.push_back("-upw");
        arguments.push_back(user_password);
    }
    if (page != 0) {
        arguments.push_back("-f");
        arguments.push_back(std::to_string(page));
        arguments.push_back("-l");
        arguments.push_back(std::to_string(page));
    }
    arguments.push_back(path);
    arguments.push_back("-");
    return run_tool(arguments).output;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkora-pdf-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

}  // namespace velkora::pdf::testing
