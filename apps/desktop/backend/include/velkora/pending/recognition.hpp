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
// error, not running. The recognition thread would start here when the document has pages to
// recognise and the recognition engine is loaded; no engine loads before the recognition module
// is linked, so no thread is ever started and no "ocr-progress" event is sent.
void start_recognition(Shell& shell, AppState& state, OpenDocument& document);

// Would refresh the state's page identity list, mark the listed pages pending and start a run
// over them; with no recognition engine before the module is linked, nothing is started and
// nothing is marked. Does nothing for an empty list; reports no failure.
void spawn_recognition_worker(Shell& shell, AppState& state, OpenDocument& document,
                              const std::vector<std::uint64_t>& pages);

}  // namespace velkora::pending
