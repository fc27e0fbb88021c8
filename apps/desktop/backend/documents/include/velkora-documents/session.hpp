#pragma once
// Open documents as the commands share them: each document is one DocumentSession with its own
// lock, and the documents lock (OpenDocuments in the document services) guards only the list of
// tabs, the hidden documents and the active index.
//
// A command body resolves its document once and works under that document's lock:
//
//     auto document = lock_active_document(services);   // or lock_document(services, id)
//     if (!document) return std::unexpected(std::move(document.error()));
//     OpenDocument& doc = **document;  // the session's lock is held until `document` ends
//
// The documents lock is held only while the session is looked up, and released before the
// session's lock is taken, so that the window thread, which reads the list and the summaries,
// never waits for document work. Work on one document never blocks commands on another.
//
// Lock order: a session's lock, then the documents lock, then a session's summary lock; never
// the documents lock before a session's lock. A command holds one session's lock at a time.
// The shared recognition and enhancement states keep locks of their own and their workers never
// take a session's lock; they read their generation.
//
// Closing: close_document takes the tab out of the list and then marks its session closed under
// the session's lock, after any command that holds it has finished. A command that waited for a
// session that closed meanwhile answers its closed-document text; nothing changes a closed
// session. A session lives as long as a command or a picture request still holds it.
//
// Whoever changes a document's bytes (its source bytes or its parsed PDF) raises its `revision`;
// the bytes of a revision are made once and shared (DocumentLock::current_bytes).

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/open_document.hpp"

namespace velkora {

class Shell;
struct DocumentServices;

// What the window thread reads of a document without waiting for its lock; brought up to date
// each time a command releases the document.
struct DocumentSummary {
    std::uint64_t id = 0;
    std::filesystem::path path;
    std::uint64_t page_count = 0;
    bool modified = false;  // the unsaved-changes rule
};

// The bytes of one revision of a document, shared by every picture and render of it.
struct RevisionBytes {
    std::uint64_t revision = 0;
    std::shared_ptr<const std::string> bytes;
};

class DocumentLock;

class DocumentSession {
public:
    explicit DocumentSession(OpenDocument document);
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    std::uint64_t id() const { return id_; }
    // Takes the summary lock briefly.
    DocumentSummary summary() const;
    bool closed() const { return closed_.load(); }

    // Makes `page` the current page the next time the document is locked, when it is below the
    // page count then (set_page, which must not wait for the document). Takes the summary lock.
    void request_page(std::uint64_t page);

    // How many times the bytes of a revision were made (for tests and benchmarks).
    std::uint64_t bytes_made() const { return bytes_made_.load(); }

private:
    friend class DocumentLock;

    const std::uint64_t id_;
    std::mutex lock_;
    OpenDocument document_;               // under lock_
    std::optional<RevisionBytes> bytes_;  // under lock_
    mutable std::mutex summary_lock_;
    DocumentSummary summary_;                      // under summary_lock_
    std::optional<std::uint64_t> requested_page_;  // under summary_lock_
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> bytes_made_{0};
};

using SharedSession = std::shared_ptr<DocumentSession>;

// A session with its lock held: the one way to reach its OpenDocument. Taking it applies a page
// that set_page asked for; releasing it brings the summary up to date.
class DocumentLock {
public:
    // Blocks until the document is free.
    explicit DocumentLock(SharedSession session);
    ~DocumentLock();
    DocumentLock(DocumentLock&&) noexcept = default;
    DocumentLock& operator=(DocumentLock&&) = delete;
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    OpenDocument& operator*() const { return session_->document_; }
    OpenDocument* operator->() const { return &session_->document_; }
    DocumentSession& session() const { return *session_; }

    // The current bytes of the document (document_bytes), made once per revision and shared.
    // Error: that of document_bytes.
    std::expected<RevisionBytes, AppError> current_bytes();

    // Brings the summary up to date now (before the lock is released), for a command that
    // shows the document's new name or state while it still holds it.
    void publish();

    // Marks the session closed: it stays so, and commands that lock it later see closed().
    void close() { session_->closed_.store(true); }

private:
    SharedSession session_;
    std::unique_lock<std::mutex> lock_;
};

// The open tabs, behind the documents lock.
struct OpenDocuments {
    std::vector<SharedSession> documents;  // the tabs, in tab order
    std::vector<SharedSession> hidden;     // closed tabs a comparison still reads
    std::size_t active = 0;                // meaningful only while `documents` is not empty

    // The active tab, the tab with this id, or the tab or hidden document with this id; null
    // when there is none.
    SharedSession active_session() const;
    SharedSession find_tab(std::uint64_t id) const;
    SharedSession find_any(std::uint64_t id) const;
    // The index of the tab with this id, or none.
    std::optional<std::size_t> tab_index(std::uint64_t id) const;
};

// The active tab, locked. Error: NoDocument ("Файл не открыт") when no tab is open or the tab
// was closed while the command waited for it.
std::expected<DocumentLock, AppError> lock_active_document(DocumentServices& services);

// Document `id` among the tabs, then the hidden documents, locked. Error: `missing` when
// neither holds it or it was closed while the command waited for it.
std::expected<DocumentLock, AppError> lock_document(DocumentServices& services, std::uint64_t id,
                                                    ErrorKind missing = ErrorKind::DocumentClosed);

// The session locked, or `closed` when it was closed while the command waited for it.
std::expected<DocumentLock, AppError> lock_session(SharedSession session, ErrorKind closed);

// Ends a document that left the list: waits for a command still working on it, marks it closed,
// and stops its running recognition and enhancement at their next check. Call it without the
// documents lock.
void close_session(SharedSession session);

// Appends the document as the new active tab and sets the window title. Takes the documents
// lock.
SharedSession add_tab(Shell& shell, DocumentServices& services, OpenDocument document);

// Keeps the document without a tab, for the comparison that reads it. Takes the documents lock.
SharedSession add_hidden(DocumentServices& services, OpenDocument document);

// The summaries of the tabs in tab order, with the index of the active one. Takes the
// documents lock and each summary lock briefly; never waits for document work.
struct TabSummaries {
    std::vector<DocumentSummary> tabs;
    std::size_t active = 0;
};
TabSummaries tab_summaries(DocumentServices& services);

// Sets the main window's title to the active tab's file name, or "Велкора" when no tab is open.
// Called with the documents lock held; reads the summaries.
void update_window_title(Shell& shell, const OpenDocuments& documents);

}  // namespace velkora
