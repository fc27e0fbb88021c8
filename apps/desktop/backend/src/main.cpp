// Process entry of the desktop application.

#include <csignal>

#include "velkora/app_paths.hpp"
#include "velkora/log.hpp"

int main() {
    // A closed standard error (a pipe whose reader went away) must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const auto resources = velkora::executable_folder();
    const auto logs = velkora::log_folder();
    auto sink = logs ? velkora::LogSink::open(*logs) : velkora::LogSink::without_file();
    velkora::log_line(*sink, std::string("запуск «Велкоры» 0.9.2, ресурсы: ") +
                                 (resources ? resources->string() : std::string("нет")));
    return 0;
}
