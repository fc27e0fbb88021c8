// Linked into every program of a ThreadSanitizer build. oneTBB is not built with the sanitizer, so
// the hand-off of work to its worker threads is invisible to it: every access a worker makes looks
// like a race and is matched against the suppressions, and the sanitizer's list of racy addresses
// grows until each check costs more than the work itself. Those reports are suppressed anyway
// (cmake/tsan.supp), so the workers would add no checking: parallel loops run on the thread that
// starts them, and every race between the program's own threads is reported.

#include <tbb/global_control.h>

namespace {

const tbb::global_control serial_tbb(tbb::global_control::max_allowed_parallelism, 1);

}  // namespace
