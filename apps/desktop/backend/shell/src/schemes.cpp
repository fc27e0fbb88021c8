/*
 * Answers WebKit's requests for the custom schemes. A user interface request is answered inside
 * its callback, while a page request is packed into a PageJob and handed to a detached thread, so
 * that slow picture work does not block the main thread. The thread touches no WebKit object: its
 * answer travels back through post_to_main, and both routes end in finish, which builds the
 * response. Ownership of a page request moves from the callback to the job, then to the closure
 * posted to the main thread.
 */
#include "schemes.hpp"

#include <pthread.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "velkora-app/page_images.hpp"
#include "velkora-app/scheme_answer.hpp"
#include "velkora-app/window_services.hpp"

#include "gtk_shell.hpp"
#include "main_thread.hpp"

namespace velkora::shell {
namespace {

// The stack of a page-picture thread.
constexpr std::size_t kPageThreadStack = 2 * 1024 * 1024;

// Cuts the parameters off: "text/html; charset=utf-8" gives "text/html". Without a ";" the find
// gives npos and substr keeps the whole text.
std::string mime_type_of(std::string_view content_type) {
    const auto end = content_type.find(';');
    std::string_view mime = content_type.substr(0, end);
    while (!mime.empty() && mime.back() == ' ') mime.remove_suffix(1);
    return std::string(mime);
}

// Drops one reference to the body, not the string itself, which other holders of the same answer
// may still use.
void delete_body(gpointer body) { delete static_cast<std::shared_ptr<const std::string>*>(body); }

// Main thread.
void finish(WebKitURISchemeRequest* request, const SchemeAnswer& answer) {
    // Static because the GBytes made below points into it without copying and may outlive this
    // call.
    static const std::string kEmpty;
    const std::string& body = answer.body ? *answer.body : kEmpty;
    // The body is not copied: the GBytes points into the string, and the shared_ptr allocated here
    // keeps that string alive until the last reader lets go of the bytes. An answer without a body
    // stores a null shared_ptr, which delete_body can delete just the same.
    GBytes* bytes = g_bytes_new_with_free_func(body.data(), body.size(), delete_body,
                                               new std::shared_ptr<const std::string>(answer.body));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                          soup_status_get_phrase(static_cast<guint>(answer.status)));
    // WebKit takes the bare type here; the complete header, charset included, still goes out with
    // the loop below.
    const std::string mime = mime_type_of(answer.header("Content-Type"));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending rather than replacing keeps several headers of the same name.
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds its own reference to the stream, and the stream to the bytes, so the
    // local ones can go even if the body has not been read yet.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

SchemeAnswer failure_answer(std::string text) {
    return {500, {{"Content-Type", "text/plain; charset=utf-8"}}, std::make_shared<const std::string>(std::move(text))};
}

// A request kept alive across threads until it is answered, exactly once. Answering (and the
// last reference) happen on the main thread; a request dropped without an answer gets one.
class HeldRequest {
public:
    // Takes a reference of its own, since the request must outlast the scheme callback that
    // delivered it.
    explicit HeldRequest(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~HeldRequest() {
        if (request_ != nullptr) answer(failure_answer("Запрос картинки остался без ответа"));
    }
    HeldRequest(const HeldRequest&) = delete;
    HeldRequest& operator=(const HeldRequest&) = delete;

    // From any thread; `answered` runs on the main thread once the web view has the answer.
    void answer(SchemeAnswer answer, std::function<void()> answered = {}) {
        // Emptying the member first makes a second answer, or the destructor after an answer, do
        // nothing. The exchange is not atomic, so only one thread at a time may use the object.
        WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
        if (request == nullptr) return;
        // The reference taken in the constructor now belongs to this closure, which no longer
        // needs the HeldRequest and gives the reference up on the main thread.
        post_to_main([request, answer = std::move(answer), answered = std::move(answered)] {
            finish(request, answer);
            if (answered) answered();
            g_object_unref(request);
        });
    }

private:
    WebKitURISchemeRequest* request_;
};

// Everything the thread needs, gathered beforehand on the main thread. `hold` is only a reference,
// so its target must outlive the thread and the closure posted from it.
struct PageJob {
    std::shared_ptr<DocumentServices> services;
    std::string path;
    std::string query;  // the revision the page asks for travels here
    HeldRequest request;
    RecognitionHold& hold;
};

// Takes over the job and deletes it on return, often before the main thread has run the posted
// answer. That is why the callback below captures the hold itself and not the job.
void* run_page_job(void* data) {
    std::unique_ptr<PageJob> job(static_cast<PageJob*>(data));
    // No exception may leave a thread's start function, as that would end the program. If
    // serve_page_image throws, answer has not been entered yet, so the request is still there for
    // the handler to answer.
    try {
        // The first picture shown lets the recognition models load.
        job->request.answer(serve_page_image(job->services, job->path, job->query),
                            [&hold = job->hold] { hold.release(); });
    } catch (...) {
        job->request.answer(failure_answer("Внутренняя ошибка картинки страницы"));
    }
    return nullptr;
}

std::string request_path(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    return path != nullptr && *path != '\0' ? std::string(path) : std::string("/");
}

// The query of the request's address without its "?", "" when there is none.
std::string request_query(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string_view text = uri != nullptr ? std::string_view(uri) : std::string_view();
    const std::size_t mark = text.find('?');
    if (mark == std::string_view::npos) return {};
    const std::string_view query = text.substr(mark + 1);
    return std::string(query.substr(0, query.find('#')));
}

}  // namespace

// `config` and `shell` are kept by reference and must outlive the server.
SchemeServer::SchemeServer(const AppConfiguration& config, std::string policy, GtkShell& shell)
    : config_(config), policy_(std::move(policy)), shell_(shell) {}

// The context receives a bare `this` and no destroy function, so the server must live as long as
// requests can arrive.
void SchemeServer::register_on(WebKitWebContext* context, const std::optional<std::string>& foreign_scheme) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    const std::string ui(kUiScheme);
    const std::string page(kPageScheme);
    webkit_web_context_register_uri_scheme(context, ui.c_str(), on_ui_request, this, nullptr);
    webkit_web_context_register_uri_scheme(context, page.c_str(), on_page_request, this, nullptr);
    std::vector<std::string> schemes{ui, page};
    if (foreign_scheme) {
        webkit_web_context_register_uri_scheme(context, foreign_scheme->c_str(), on_ui_request, this, nullptr);
        schemes.push_back(*foreign_scheme);
    }
    // The interface and the pictures have different schemes and therefore different origins, so
    // each scheme needs both registrations.
    for (const std::string& scheme : schemes) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
}

void SchemeServer::on_ui_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<SchemeServer*>(data);
    finish(request, ui_file_answer(self->config_.ui_files, request_path(request), self->policy_));
}

void SchemeServer::on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<SchemeServer*>(data);
    // HeldRequest can be neither copied nor moved; it is built in place inside the new job.
    std::unique_ptr<PageJob> job(new PageJob{window::document_services(self->shell_), request_path(request),
                                             request_query(request), HeldRequest(request),
                                             self->shell_.recognition_hold()});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kPageThreadStack);
    // Nobody joins the thread, so it must be detached for its resources to be freed when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // pthread_create returns its error code and does not set errno, hence strerror(error) below.
    const int error = pthread_create(&thread, &attributes, run_page_job, job.get());
    pthread_attr_destroy(&attributes);
    if (error == 0) {
        // The thread may have deleted the job already; release only forgets the pointer without
        // touching it.
        job.release();  // the thread owns it now
        return;
    }
    // Without a thread the job still belongs to this function, which answers the request and then
    // deletes the job.
    job->request.answer(failure_answer(fmt::format("Не удалось начать поток картинки: {}", std::strerror(error))));
}

}  // namespace velkora::shell
