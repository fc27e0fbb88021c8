#pragma once
// Every toolkit and web view call runs on the main thread. Other threads hand their work over
// with post_to_main and never wait for it.

#include <functional>

namespace velkora::shell {

// Runs `task` on the main thread: at once when called there while the event loop runs, else as
// soon as the loop gets to it. Tasks posted from one thread run in the order they were posted.
// Returns without waiting. A task must not throw.
void post_to_main(std::function<void()> task);

}  // namespace velkora::shell
