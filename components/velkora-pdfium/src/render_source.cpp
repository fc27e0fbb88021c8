/*
 * Wraps bytes in a source under document 0, with revisions counting 1, 2, 3 across the process.
 */
#include "velkora-pdfium/render_source.hpp"

#include <atomic>

namespace velkora::pdfium {

RenderSource anonymous_render_source(std::shared_ptr<const std::string> bytes) {
    static std::atomic<std::uint64_t> last_revision{0};
    return RenderSource{{0, last_revision.fetch_add(1) + 1}, std::move(bytes)};
}

}  // namespace velkora::pdfium
