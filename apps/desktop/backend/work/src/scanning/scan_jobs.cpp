/*
 * Runs the search for scanners, the adding of an address and the scan itself as jobs, while the
 * calling thread waits for the answer. Each function wraps its task in a lambda that turns the
 * result into JSON and hands it to run_as_job, which gets the answer back through a promise shared
 * with the job. Task errors, standard exceptions and refused starts come back as an AppError in
 * the Answer.
 */
#include "velkora-work/scanning/scan_jobs.hpp"

#include <atomic>
#include <exception>
#include <future>

#include <fmt/format.h>

#include "velkora-work/scanning/scan_run.hpp"
#include "velkora-work/scanning/scanner_search.hpp"
#include "velkora-work/services.hpp"

namespace velkora::scanning {
namespace {

using Answer = std::expected<Json, AppError>;

// Runs `work` as a scanning job and waits for its answer.
template <class Work>
Answer run_as_job(WorkServices& services, Shell& shell, std::string_view what, Work work) {
    // Each Work type gets its own counter, because this is a template. The keys still differ,
    // since each caller passes its own `what`: "devices-1", "address-1", "run-1".
    static std::atomic<std::uint64_t> next{0};
    // A promise cannot be copied, so the job and this function share it through a pointer.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();
    const JobKey key{JobArea::Scanning, fmt::format("{}-{}", what, next.fetch_add(1) + 1)};
    auto started = services.jobs.start(
        key, shell, services.documents.log_sink, [answer, work = std::move(work)](JobContext& job) {
            // An exception has to become an answer too, or the caller would go on waiting for a
            // value.
            try {
                answer->set_value(work(job));
            } catch (const std::exception& failure) {
                answer->set_value(std::unexpected<AppError>(AppError::of(ErrorKind::ScanTaskFailed, failure.what())));
            }
        });
    // A job that did not start will never fill the promise, so this returns before the wait. Only
    // a refused thread brings its own detail; otherwise the text says that the task is already
    // running.
    if (!started) {
        const std::string detail = started.error().kind == JobStartError::Kind::ThreadRefused ? started.error().detail
                                                                                              : "задача уже идёт";
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScanTaskFailed, detail));
    }
    try {
        return answered.get();
    } catch (const std::future_error& failure) {
        return std::unexpected<AppError>(AppError::of(ErrorKind::ScanTaskFailed, failure.what()));
    }
}

}  // namespace

Answer find_scanners(WorkServices& work, Shell& shell, std::filesystem::path config_dir) {
    // The folder path is moved into the lambda, so the job owns what it reads.
    return run_as_job(work, shell, "devices", [config = std::move(config_dir)](JobContext& job) -> Answer {
        return scan_device_list_json(scan_devices_task(config, *job.log, job.stop));
    });
}

Answer add_scanner_address(WorkServices& work, Shell& shell, std::string address, std::filesystem::path config_dir) {
    return run_as_job(work, shell, "address",
                      [config = std::move(config_dir), address = std::move(address)](JobContext& job) -> Answer {
                          auto device = scan_add_address_task(address, config, *job.log, job.stop);
                          if (!device) return std::unexpected<AppError>(std::move(device.error()));
                          return scan_device_json(*device);
                      });
}

// Without `dir` the scan gets a new folder; with it the pages join an earlier scan.
Answer run_scan(WorkServices& work, Shell& shell, ScanParams params, std::optional<std::string> dir) {
    return run_as_job(work, shell, "run",
                      [params = std::move(params), dir = std::move(dir)](JobContext& job) -> Answer {
                          auto result = scan_run_task(params, dir, job.stop);
                          if (!result) return std::unexpected<AppError>(std::move(result.error()));
                          // A scan that broke off after some good pages also arrives here, as a
                          // success whose "error" is filled.
                          return scan_run_json(*result);
                      });
}

}  // namespace velkora::scanning
