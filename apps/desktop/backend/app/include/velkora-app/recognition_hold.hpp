#pragma once
// The load of the recognition models, held back at start while the run has no use for them. That
// load keeps every core busy for a good while and brings in the neural network runtime (tens of
// megabytes): the window needs the cores to bring up the file named on the command line, and a
// short command-line run has ended long before the load would. The run lets the load go as soon as
// anything reads the recognition or layout engine (it then waits for the load as it always does),
// when a document asks for pages to be recognised, on the window's own signs (its first page
// picture answered, the file's open failed or awaited by the interface, no file to show), and in
// any case kLongestHold after the hold began.

#include <chrono>
#include <future>
#include <mutex>

namespace velkora {

inline constexpr std::chrono::seconds kLongestHold{5};

class RecognitionHold {
public:
    explicit RecognitionHold(std::chrono::steady_clock::duration longest = kLongestHold);
    RecognitionHold(const RecognitionHold&) = delete;
    RecognitionHold& operator=(const RecognitionHold&) = delete;

    // Lets the load go; from any thread, any number of times.
    void release();
    // Waits until then, or until `longest` after the hold began.
    void wait() const;

private:
    std::chrono::steady_clock::time_point deadline_;
    std::once_flag released_;
    std::promise<void> release_;
    std::shared_future<void> go_;
};

}  // namespace velkora
