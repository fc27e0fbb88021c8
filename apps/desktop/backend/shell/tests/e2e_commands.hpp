#pragma once
// Commands that only the window's end-to-end test host has: they let a test page talk to the
// driver (keys, screenshots), look into the window, and make the situations the tests need.

#include <span>

#include "velkora-app/commands/command.hpp"

namespace velkora::shell::e2e {

// e2e_scenario, e2e_data, e2e_request, e2e_finish, e2e_hold_documents, e2e_sleep, e2e_window_title,
// e2e_check_marks, e2e_menu_differences, e2e_activate_menu, e2e_add_unsaved, e2e_sample_pdf, e2e_close_window,
// e2e_dialog, e2e_answer_dialog, e2e_drag_source, e2e_toolkit_dark,
// e2e_set_toolkit_dark, e2e_tooltip.
std::span<const CommandSpec> e2e_commands();

}  // namespace velkora::shell::e2e
