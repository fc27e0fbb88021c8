// The window's end-to-end test host: the program's window, shell and commands, plus the commands
// of e2e_commands.hpp. Without VELKORA_E2E_UI it serves the test page of tests/e2e/page (and the
// same files under the foreign origin velkora-foreign://localhost, with fetch allowed to the
// velkora scheme); with VELKORA_E2E_UI=real it serves the program's own interface under its own
// policy. VELKORA_E2E_PAGE_SCRIPT names a script run in every page of the interface.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-shell/run_app.hpp"

#include "e2e_commands.hpp"

namespace velkora::shell::e2e {
std::span<const EmbeddedFile> e2e_page_files();
}

int main(int argc, char** argv) {
    using namespace velkora;
    static std::vector<CommandSpec> table;
    for (const CommandSpec& spec : command_table()) table.push_back(spec);
    for (const CommandSpec& spec : shell::e2e::e2e_commands()) table.push_back(spec);

    const char* ui = std::getenv("VELKORA_E2E_UI");
    const bool real = ui != nullptr && std::string(ui) == "real";
    shell::WindowOptions options{
        .ui_files = real ? embedded_ui_files() : shell::e2e::e2e_page_files(),
        .commands = table,
        .test = {},
    };
    options.test.console_to_stdout = true;
    if (!real) {
        options.test.foreign_scheme = "velkora-foreign";
        options.test.extra_policy = "connect-src 'self' velkora:";
    }
    if (const char* script = std::getenv("VELKORA_E2E_PAGE_SCRIPT")) {
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        options.test.page_scripts.push_back(text.str());
    }
    shell::run_app(argc, argv, options);
}
