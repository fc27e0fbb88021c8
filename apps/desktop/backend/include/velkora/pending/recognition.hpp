#pragma once
// Stand-in for starting the background recognition of a document until the recognition module
// lands.

#include <cstdint>
#include <vector>

namespace velkora {
class Shell;
struct AppState;
struct OpenDocument;
}  // namespace velkora

namespace velkora::pending {

// Resets the document's recognition state to its recognition generation: no finished pages, no
// error, not running; then asks spawn_recognition_worker for the document's pages to recognise.
void start_recognition(Shell& shell, AppState& state, OpenDocument& document);

// Would refresh the state's page identity list, mark the listed pages pending and start a run
// over them. Before the recognition module is linked nothing is started or marked, no
// "ocr-progress" is sent, and the log says "распознавание: " and the text of
// RecognitionNotConnected. Does nothing for an empty list; reports no failure.
void spawn_recognition_worker(Shell& shell, AppState& state, OpenDocument& document,
                              const std::vector<std::uint64_t>& pages);

}  // namespace velkora::pending
