/*
 * Guards open documents with two locks per session: a long-held one for the document and a brief
 * one for its summary and requested page. Code that works on a document goes through DocumentLock,
 * which applies a waiting page request on entry and publishes a fresh summary on exit. Tab lists
 * and the window title read that published summary, so they need not wait for work on the
 * document. The session list has a lock of its own, which lookups release before waiting for a
 * document.
 */
#include "velkora-documents/session.hpp"

#include <algorithm>

#include "velkora-expected/try.hpp"
#include "velkora-app-base/shell.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/opening.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

DocumentSummary summary_of(const OpenDocument& document) {
    return {document.id, document.path, document.page_count(), is_document_modified(document)};
}

SharedSession find_in(const std::vector<SharedSession>& sessions, std::uint64_t id) {
    const auto it = std::find_if(sessions.begin(), sessions.end(),
                                 [id](const SharedSession& s) { return s->id() == id; });
    return it == sessions.end() ? nullptr : *it;
}

}  // namespace

// `summary_` is built from the member `document_`, since the parameter has been moved from;
// `document_` must therefore be declared before it in the class.
DocumentSession::DocumentSession(OpenDocument document)
    : id_(document.id), document_(std::move(document)), summary_(summary_of(document_)) {}

DocumentSummary DocumentSession::summary() const {
    std::lock_guard guard(summary_lock_);
    return summary_;
}

// Leaves a request without touching the document. A later request replaces an earlier one that no
// DocumentLock has picked up yet.
void DocumentSession::request_page(std::uint64_t page) {
    std::lock_guard guard(summary_lock_);
    requested_page_ = page;
}

// Needs a non-null session. `session_` has to be initialised before `lock_`, which reaches the
// mutex through it.
DocumentLock::DocumentLock(SharedSession session) : session_(std::move(session)), lock_(session_->lock_) {
    std::optional<std::uint64_t> page;
    {
        std::lock_guard guard(session_->summary_lock_);
        page = std::exchange(session_->requested_page_, std::nullopt);
    }
    OpenDocument& document = session_->document_;
    // The request has already been consumed by the exchange, so one that is out of range or meets
    // a closed session is dropped, not retried.
    if (page && *page < document.page_count() && !session_->closed()) document.current_page = *page;
}

// A moved-from lock has nothing to publish. For a live one, `lock_` is released after this body,
// so the summary is taken while the document is still held.
DocumentLock::~DocumentLock() {
    if (session_ && lock_.owns_lock()) publish();
}

// The summary is built before `summary_lock_` is taken, which keeps readers waiting just for the
// move.
void DocumentLock::publish() {
    DocumentSummary summary = summary_of(session_->document_);
    std::lock_guard guard(session_->summary_lock_);
    session_->summary_ = std::move(summary);
}

// Caches the document's bytes by revision: calls at an unchanged revision return the kept entry,
// and a new revision rebuilds it. A failed rebuild leaves the previous entry as it was.
std::expected<RevisionBytes, AppError> DocumentLock::current_bytes() {
    DocumentSession& session = *session_;
    const std::uint64_t revision = session.document_.revision;
    if (session.bytes_ && session.bytes_->revision == revision) return *session.bytes_;
    VELKORA_TRY(auto bytes, shared_document_bytes(session.document_));
    session.bytes_made_.fetch_add(1);
    session.bytes_ = RevisionBytes{revision, std::move(bytes)};
    return *session.bytes_;
}

// An index past the end, as with an empty list, yields null.
SharedSession OpenDocuments::active_session() const { return active < documents.size() ? documents[active] : nullptr; }

SharedSession OpenDocuments::find_tab(std::uint64_t id) const { return find_in(documents, id); }

SharedSession OpenDocuments::find_any(std::uint64_t id) const {
    if (SharedSession tab = find_tab(id)) return tab;
    return find_in(hidden, id);
}

std::optional<std::size_t> OpenDocuments::tab_index(std::uint64_t id) const {
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (documents[i]->id() == id) return i;
    return std::nullopt;
}

std::expected<DocumentLock, AppError> lock_session(SharedSession session, ErrorKind closed) {
    if (!session) return std::unexpected(AppError::of(closed));
    DocumentLock document(std::move(session));
    // Checked again once the lock is held, because the session may have been closed while this
    // call waited for it.
    if (document.session().closed()) return std::unexpected(AppError::of(closed));
    return document;
}

std::expected<DocumentLock, AppError> lock_active_document(DocumentServices& services) {
    // The list lock is a temporary that ends with this statement. The shared pointer keeps the
    // session alive while the next line waits, and other users of the list aren't blocked
    // meanwhile.
    SharedSession session = services.open_documents.lock()->active_session();
    return lock_session(std::move(session), ErrorKind::NoDocument);
}

std::expected<DocumentLock, AppError> lock_document(DocumentServices& services, std::uint64_t id, ErrorKind missing) {
    SharedSession session = services.open_documents.lock()->find_any(id);
    return lock_session(std::move(session), missing);
}

SharedSession add_tab(Shell& shell, DocumentServices& services, OpenDocument document) {
    auto session = std::make_shared<DocumentSession>(std::move(document));
    auto docs = services.open_documents.lock();
    docs->documents.push_back(session);
    docs->active = docs->documents.size() - 1;
    // Passes the already locked list on; taking the list lock again inside the title update would
    // be a second lock by the same thread.
    update_window_title(shell, *docs);
    return session;
}

// Waits for whoever holds the document, then marks it closed and zeroes both generations before
// letting go, so callers queued in lock_session find it closed.
void close_session(SharedSession session) {
    DocumentLock closing(std::move(session));
    closing.close();
    closing->recognition->lock()->generation = 0;
    closing->enhancement->lock()->generation = 0;
}

SharedSession add_hidden(DocumentServices& services, OpenDocument document) {
    auto session = std::make_shared<DocumentSession>(std::move(document));
    services.open_documents.lock()->hidden.push_back(session);
    return session;
}

TabSummaries tab_summaries(DocumentServices& services) {
    TabSummaries out;
    // Held until the return, so the active index matches the tabs copied beside it.
    auto docs = services.open_documents.lock();
    out.tabs.reserve(docs->documents.size());
    for (const SharedSession& session : docs->documents) out.tabs.push_back(session->summary());
    out.active = docs->active;
    return out;
}

void update_window_title(Shell& shell, const OpenDocuments& documents) {
    const SharedSession active = documents.active_session();
    shell.set_window_title(active ? file_name_text(active->summary().path) : std::string(kProductTitle));
}

}  // namespace velkora
