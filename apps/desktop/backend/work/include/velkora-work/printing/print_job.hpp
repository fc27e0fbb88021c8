#pragma once
// A confirmed print dialog becomes a print job: the device the user chose, the pages of the
// chosen ranges, and the printing on a thread of its own among the running jobs, so that the
// window never waits for it and quitting stops it between two pages (a printer's job is then
// cancelled).

#include <cstdint>
#include <memory>
#include <vector>

#include "velkora-app-base/print_dialog.hpp"
#include "velkora-documents/print_pages.hpp"
#include "velkora-work/printing/print_device.hpp"

namespace velkora {

class Shell;
struct WorkServices;

// The PDF file printer for a file, the system's queue for a printer, on the chosen sheet.
std::unique_ptr<PrintDevice> chosen_device(const PrintChoice& choice);

// The pages a job of `choice` sends, in order: those of its ranges (pages_to_print); for a file,
// then only those at odd or even places of that list and in reverse order when chosen. A
// printer's server takes the page set and the order as job options instead (job_options).
std::vector<std::uint64_t> chosen_pages(const PrintChoice& choice, std::uint64_t page_count);

// Prints the pages of `choice` as a job of JobArea::Printing. Its failure, and a thread that the
// system refuses, is logged as "печать: " and the error's text; nothing reaches the interface.
void start_print_job(Shell& shell, WorkServices& services, PrintPages job, const PrintChoice& choice);

}  // namespace velkora
