#pragma once
// What the window asks of the application state that setup handed to the shell, without the
// state itself: the document services, the count of interface reloads, the hook of held
// recognition and the end of a run. Before setup has run there is no state: the document
// services are null and the rest does nothing.

#include <filesystem>
#include <functional>
#include <memory>

namespace velkora {

class Shell;
struct DocumentServices;

namespace window {

// The document services of the state, sharing its ownership; null before setup.
std::shared_ptr<DocumentServices> document_services(const Shell& shell);

// Counts a load of the interface anew after its web process ended unasked; a load after one
// restores the open documents instead of the launch work (launch_after_crash).
void count_interface_reload(const Shell& shell);

// Notes what is at the path the save dialog answered, for the save that follows there.
void remember_save_choice(const Shell& shell, const std::filesystem::path& path);

// Sets what is heard before each run of recognition that a document asks for (a held
// recognition load goes then). Set once after setup, before any command runs.
void on_recognition_asked(const Shell& shell, std::function<void()> heard);

// The end of the window's run: stops the scans (each wait on a scanner ends at once, scanimage is
// killed and unfinished page files go) and waits for PDFium's binding, whose log line the lines
// written meanwhile wait for.
void end_run(const Shell& shell);

}  // namespace window
}  // namespace velkora
