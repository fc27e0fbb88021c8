#pragma once
// The load of the recognition models, held back while the window brings up the file named on
// the command line. That load keeps every core busy for a good while, and at start the web
// engine starting the page and the interface drawing the file's first page need the cores: the
// window lets the load go once it has answered its first page picture, as soon as a document asks
// for pages to be recognised (the file is a scan), once the file's open has failed or the
// interface waits for it, at once when there is no file to show, and in any case kLongestHold
// after the hold began. Whatever needs an engine meanwhile waits for its load as it always does.

#include <chrono>
#include <future>
#include <mutex>

namespace velkora::shell {

inline constexpr std::chrono::seconds kLongestHold{5};

class RecognitionHold {
public:
    RecognitionHold();
    RecognitionHold(const RecognitionHold&) = delete;
    RecognitionHold& operator=(const RecognitionHold&) = delete;

    // Lets the load go; from any thread, any number of times.
    void release();
    // Waits until then, or until kLongestHold after the hold began.
    void wait() const;

private:
    std::chrono::steady_clock::time_point deadline_;
    std::once_flag released_;
    std::promise<void> release_;
    std::shared_future<void> go_;
};

}  // namespace velkora::shell
