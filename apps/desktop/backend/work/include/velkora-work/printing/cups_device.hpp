#pragma once
// A print queue of the system as a print device: the job is made on the print server when the
// document starts and its PDF streams to the server page by page; a dropped document cancels the
// job. Every call to the server gives up after the time-out, so nothing waits for ever.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velkora-app-base/print_dialog.hpp"
#include "velkora-work/printing/print_device.hpp"

namespace velkora {

using JobOptions = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::chrono::milliseconds kPrintServerTimeout{30'000};

// The options a job of `choice` is made with: "copies" and "collate" when more than one copy is
// asked for, "sides" and "media" when chosen, "page-set" for odd or even sheets and "outputorder"
// for the reverse order (the server applies both to the sheets, after several pages to a side),
// then the printer's own options as they are.
JobOptions job_options(const PrintChoice& choice);

// A device for the queue `printer` of the print server that the environment names (CUPS_SERVER,
// else the system's). start_doc fails with PrinterRefusedJob when the server cannot be reached
// or has no such queue, or the queue does not take the job; draw_page and end_doc with
// PrintAborted and the server's text.
std::unique_ptr<PrintDevice> make_cups_device(std::string printer, JobOptions options, const PrintSheet& sheet,
                                              std::chrono::milliseconds timeout = kPrintServerTimeout);

}  // namespace velkora
