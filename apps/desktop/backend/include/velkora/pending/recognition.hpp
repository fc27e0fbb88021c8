#pragma once
// Stand-in for starting the background recognition of a document until the recognition module
// lands.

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

}  // namespace velkora::pending
