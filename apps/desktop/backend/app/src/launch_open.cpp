/*
 * Opens the document named at launch on its own thread and hands the answer over at most once.
 * start stores the path and a shared future under the lock, and the thread fulfils the promise
 * behind it. take claims that answer for the same path, waits for it if need be, and replies with
 * the document's present state.
 */
#include "velkora-app/launch_open.hpp"

#include <chrono>

#include "velkora-documents/document_view.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/session.hpp"

namespace velkora {
namespace {

using Answer = std::expected<Json, AppError>;

// The view of the document that `opened` answered, as it is now; `opened` itself when the
// document is gone or the open failed.
Answer current_view(DocumentServices& services, Answer opened) {
    if (!opened) return opened;
    const auto id = opened->find("id");
    if (id == opened->end() || !id->is_number_unsigned()) return opened;
    // The document may have changed or been closed since the open finished, so it is looked up
    // again by id.
    auto document = lock_document(services, id->get<std::uint64_t>());
    if (!document) return opened;
    auto view = document_view(services, **document);
    return view ? std::move(view) : std::move(opened);
}

}  // namespace

void LaunchOpen::start(Shell& shell, DocumentServices& services, std::string path, Hooks hooks) {
    std::lock_guard guard(lock_);
    // The first start wins; a second one would replace the future that a take may be waiting on.
    if (path_) return;
    path_ = path;
    awaited_ = std::move(hooks.awaited);
    auto done = std::make_shared<std::promise<Answer>>();
    answer_ = done->get_future().share();
    // The thread holds shell and services by reference, so both must outlive it.
    thread_ = std::jthread([&shell, &services, path = std::move(path), done, ended = std::move(hooks.ended)] {
        Answer answer = open_document_file(shell, services, path, std::nullopt);
        const bool opened = answer.has_value();
        // The answer is published before ended runs, so a take made from that hook does not block.
        // The outcome is read beforehand because the answer is moved away here.
        done->set_value(std::move(answer));
        if (ended) ended(opened);
    });
}

std::optional<Answer> LaunchOpen::take(DocumentServices& services, const std::string& path,
                                       const std::optional<std::string>& password) {
    {
        std::lock_guard guard(lock_);
        // The launch open was made without a password, so a request that brings one gets nullopt,
        // and so does another path or a second take.
        if (!path_ || taken_ || password || *path_ != path) return std::nullopt;
        taken_ = true;
    }
    // The wait happens outside the lock, so a slow open does not block other callers of start or
    // take. The zero timeout only asks whether the answer is there yet, and awaited_ runs just
    // when it is not.
    const bool running = answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (running && awaited_) awaited_();
    return current_view(services, answer_.get());
}

}  // namespace velkora
