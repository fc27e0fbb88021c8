/*
 * Turns a print choice into a page list and a device, then runs the printing as a background job.
 * start_print_job works out both before the job starts and hands them to the job body, which calls
 * print_pages with the job's stop token. Failures reach the user's log only: one line if printing
 * fails, another if the job can't be started.
 */
#include "velkora-work/printing/print_job.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "velkora-work/printing/cups_device.hpp"
#include "velkora-work/printing/pdf_file_device.hpp"
#include "velkora-work/printing/print_pages.hpp"
#include "velkora-work/services.hpp"

namespace velkora {
namespace {

// Several print jobs may run at once: each has a key of its own.
std::string next_job_subject() {
    static std::atomic<std::uint64_t> jobs{0};
    return fmt::format("{}", jobs.fetch_add(1) + 1);
}

// The pages at the odd (first, third, …) or even places of `pages`.
std::vector<std::uint64_t> pages_of_set(const std::vector<std::uint64_t>& pages, PageSet set) {
    if (set == PageSet::All) return pages;
    std::vector<std::uint64_t> kept;
    // Places count within the chosen list, not page numbers: from pages 4, 5, 8 the odd set keeps
    // 4 and 8.
    for (std::size_t place = set == PageSet::Odd ? 0 : 1; place < pages.size(); place += 2) {
        kept.push_back(pages[place]);
    }
    return kept;
}

}  // namespace

std::vector<std::uint64_t> chosen_pages(const PrintChoice& choice, std::uint64_t page_count) {
    std::vector<std::uint64_t> pages = pages_to_print(choice.ranges, page_count);
    // The page set and the reversal are applied here only for a file; for a printer the list keeps
    // the order of the ranges.
    if (!std::holds_alternative<PrintToFile>(choice.destination)) return pages;
    pages = pages_of_set(pages, choice.page_set);
    // Reversing comes after the set is picked, since it changes the places: odd of 0, 1, 2, 3
    // reversed is 2, 0, while reversing first would give 3, 1.
    if (choice.reverse) std::ranges::reverse(pages);
    return pages;
}

std::unique_ptr<PrintDevice> chosen_device(const PrintChoice& choice) {
    if (const auto* file = std::get_if<PrintToFile>(&choice.destination)) {
        return make_pdf_file_device(file->path, choice.sheet);
    }
    return make_cups_device(std::get<PrintToPrinter>(choice.destination).name, job_options(choice), choice.sheet);
}

void start_print_job(Shell& shell, WorkServices& services, PrintPages job, const PrintChoice& choice) {
    // The page count is read here, before job is moved away below.
    auto pages = std::make_shared<const std::vector<std::uint64_t>>(chosen_pages(choice, job.page_sizes.size()));
    std::shared_ptr<PrintDevice> device = chosen_device(choice);
    auto printed = std::make_shared<PrintPages>(std::move(job));
    auto started = services.jobs.start(
        JobKey{JobArea::Printing, next_job_subject()}, shell, services.documents.log_sink,
        [device, printed, pages](JobContext& context) {
            // The pages are moved out of *printed, so this body can do its work only once.
            if (auto done = print_pages(*device, std::move(*printed), *pages, context.stop); !done) {
                context.log_line(fmt::format("печать: {}", done.error().text()));
            }
        });
    if (!started) log_line(*services.documents.log_sink, fmt::format("печать: {}", started.error().detail));
}

}  // namespace velkora
