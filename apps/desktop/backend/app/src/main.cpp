// Process entry of the desktop application: the window over the embedded user interface and
// the program's commands. run_app never returns.

#include "velkora-app/commands/dispatcher.hpp"
#include "velkora-shell/run_app.hpp"

int main(int argc, char** argv) {
    velkora::shell::run_app(
        argc, argv, {.ui_files = velkora::embedded_ui_files(), .commands = velkora::command_table(), .test = {}});
}
