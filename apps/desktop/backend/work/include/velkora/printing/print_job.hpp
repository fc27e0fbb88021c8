#pragma once
// A confirmed print dialog becomes a print job: the device the user chose, the pages of the
// chosen ranges, and the printing on a thread of its own among the running jobs, so that the
// window never waits for it and quitting stops it between two pages (a printer's job is then
// cancelled).

#include <memory>

#include "velkora/documents/print_pages.hpp"
#include "velkora/print_dialog.hpp"
#include "velkora/printing/print_device.hpp"

namespace velkora {

class Shell;
struct WorkServices;

// The PDF file printer for a file, the system's queue for a printer, on the chosen sheet.
std::unique_ptr<PrintDevice> chosen_device(const PrintChoice& choice);

// Prints the pages of `choice` as a job of JobArea::Printing. Its failure, and a thread that the
// system refuses, is logged as "печать: " and the error's text; nothing reaches the interface.
void start_print_job(Shell& shell, WorkServices& services, PrintPages job, const PrintChoice& choice);

}  // namespace velkora
