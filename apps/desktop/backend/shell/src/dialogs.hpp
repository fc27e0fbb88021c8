#pragma once
// The system's dialogs for the page: open and save (GtkFileChooserNative), message boxes and
// OK/cancel questions (GtkMessageDialog). All run without blocking the event loop and answer
// through their callback, on the main thread, exactly once. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>

#include <gtk/gtk.h>

#include "velkora-app/commands/command.hpp"
#include "velkora-app/window/page_requests.hpp"

namespace velkora::shell {

class GtkShell;

using DialogDone = std::function<void(CommandResult)>;

// The folder the open and save dialogs start in (window::dialog_start_folder): beside the active
// document, else the user's documents folder.
std::optional<std::filesystem::path> dialog_folder(GtkShell& shell);

// Answers the chosen path, the chosen paths (`multiple`), or null when cancelled. The dialog
// starts in `folder` when one is given; a folder chooser offers `folder` itself.
void show_open_dialog(GtkWindow* parent, const window::OpenDialogRequest& request,
                      const std::optional<std::filesystem::path>& folder, DialogDone done);
// Answers the chosen path or null; an existing file is replaced only after the dialog's own
// question. The dialog starts in the folder of the request's path, else in `folder`.
void show_save_dialog(GtkWindow* parent, const window::SaveDialogRequest& request,
                      const std::optional<std::filesystem::path>& folder, DialogDone done);
// Shows the message with one button; answers null when it is closed.
void show_message(GtkWindow* parent, const window::MessageRequest& request, DialogDone done);
// Asks the question; `done` gets true for the OK button, false for the other one or a closed
// box. `ok_is_default` makes Enter choose OK, else the cancel button.
void ask(GtkWindow* parent, const window::ConfirmRequest& request, bool ok_is_default, std::function<void(bool)> done);

}  // namespace velkora::shell
