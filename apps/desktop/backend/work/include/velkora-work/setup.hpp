#pragma once
// Setting up the work layer's services over the document layer's (velkora-documents/setup.hpp):
// its engines, the recognition engine and the layout engine after it, as the application's
// start-up gives them while they load; none when a run has no recognition.

#include "velkora-app-base/awaited.hpp"
#include "velkora-work/services.hpp"

namespace velkora {

struct WorkEngines {
    AwaitedEngine<OcrEngine> ocr;
    AwaitedEngine<LayoutEngine> layout;
};

// Gives `services` its engines.
inline void set_up_work(WorkServices& services, WorkEngines engines) {
    services.ocr_engine = std::move(engines.ocr);
    services.layout_engine = std::move(engines.layout);
}

}  // namespace velkora
