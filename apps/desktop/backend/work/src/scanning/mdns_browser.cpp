// The Avahi client of the scanner search. Avahi runs its callbacks on a thread of its own (the
// threaded poll); they only resolve services and push the results to the collector.

#include "velkora-work/scanning/mdns_browser.hpp"

#include <cctype>
#include <list>

#include "velkora-dynlib/avahi.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora::scanning {

// Everything one running search owns. Avahi holds raw pointers to the entries of browses, and each
// entry points back here, so a State must stay at one address while the poll thread runs. Services
// travel from on_browsed to on_resolved and from there into the collector.
struct MdnsBrowser::State {
    // What a callback needs to know about the browse it belongs to; the tag is copied into each
    // service that browse finds.
    struct BrowseContext {
        State* state = nullptr;
        std::string tag;
    };

    const dynlib::AvahiLibrary& avahi;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::shared_ptr<MdnsCollector> collector;
    std::list<BrowseContext> browses;  // stable addresses: each is the userdata of its callbacks

    // The order matters. Stopping the poll first ends the thread, so no callback can run while the
    // client is being freed, and the client goes before the poll it was created on. The null
    // checks serve a start that failed halfway.
    ~State() {
        if (poll != nullptr) avahi.avahi_threaded_poll_stop(poll);
        if (client != nullptr) avahi.avahi_client_free(client);  // frees its browsers and resolvers
        if (poll != nullptr) avahi.avahi_threaded_poll_free(poll);
    }
};

namespace {

using State = MdnsBrowser::State;

// Keys are lower-cased, because DNS-SD compares them without regard to case. A key maps to none
// when the record has no value for it or when the value is not valid UTF-8.
std::map<std::string, std::optional<std::string>> txt_records(const dynlib::AvahiLibrary& avahi,
                                                              AvahiStringList* list) {
    std::map<std::string, std::optional<std::string>> records;
    for (AvahiStringList* item = list; item != nullptr; item = avahi.avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        std::size_t size = 0;
        if (avahi.avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
        std::string lower(key);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::optional<std::string> text;
        if (value != nullptr) {
            std::string bytes(value, size);
            // A value that the lossy conversion would change is not valid UTF-8; its key is still
            // recorded, without text.
            if (lossy_utf8(bytes) == bytes) text = std::move(bytes);
        }
        // DNS-SD: only the first occurrence of a key counts.
        records.emplace(std::move(lower), std::move(text));
        // Avahi allocated both strings, so they go back through its own free function; the map
        // holds copies.
        avahi.avahi_free(key);
        avahi.avahi_free(value);
    }
    return records;
}

// Runs on Avahi's thread for the outcome of one resolver. Only an IPv4 address is pushed; a
// failure or another address family adds nothing.
void on_resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                 const char* name, const char* type, const char* domain, const char*, const AvahiAddress* address,
                 std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* user) {
    auto* browse = static_cast<State::BrowseContext*>(user);
    const dynlib::AvahiLibrary& avahi = browse->state->avahi;
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr && address->proto == AVAHI_PROTO_INET) {
        char ipv4[AVAHI_ADDRESS_STR_MAX] = {};
        avahi.avahi_address_snprint(ipv4, sizeof ipv4, address);
        MdnsService service;
        service.tag = browse->tag;
        service.full_name = std::string(name) + "." + type + "." + domain;
        service.ipv4 = ipv4;
        service.port = port;
        service.txt = txt_records(avahi, txt);
        browse->state->collector->push(std::move(service));
    }
    // Freed on every outcome, found or not, so each resolver reports at most once. Nothing may use
    // it after this line.
    avahi.avahi_service_resolver_free(resolver);
}

void on_browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* user) {
    // Services that disappear and the browser's other events are ignored, so a service already
    // collected is not withdrawn.
    if (event != AVAHI_BROWSER_NEW) return;
    auto* browse = static_cast<State::BrowseContext*>(user);
    // A resolver that cannot start leaves the service out, as one that never answers.
    browse->state->avahi.avahi_service_resolver_new(browse->state->client, interface, protocol, name, type, domain,
                                                    AVAHI_PROTO_INET, AvahiLookupFlags(0), on_resolved, browse);
}

void on_client(AvahiClient*, AvahiClientState, void*) {}

}  // namespace

// The lock is released before the notification, so a woken reader does not run straight into a
// mutex that is still held.
void MdnsCollector::push(MdnsService service) {
    {
        std::lock_guard guard(lock_);
        services_.push_back(std::move(service));
    }
    arrived_.notify_all();
}

// Waits for the oldest service not yet taken. The predicate has the last word: a service already
// queued is returned even after the deadline has passed or a stop was requested, and none means
// that the queue was empty at that moment.
std::optional<MdnsService> MdnsCollector::next(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
    std::unique_lock guard(lock_);
    if (!arrived_.wait_until(guard, stop, deadline, [this] { return !services_.empty(); })) return std::nullopt;
    MdnsService service = std::move(services_.front());
    services_.pop_front();
    return service;
}

MdnsBrowser::MdnsBrowser(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because destroying the unique_ptr needs its full
// definition.
MdnsBrowser::~MdnsBrowser() = default;

// An early return destroys the half-built state, whose destructor releases what was created so
// far. The error is an Avahi code, or kMdnsLibraryMissing when the library could not be loaded.
std::expected<std::unique_ptr<MdnsBrowser>, int> MdnsBrowser::start(const std::vector<Browse>& browses,
                                                                    std::shared_ptr<MdnsCollector> collector) {
    const auto& avahi = dynlib::avahi_library();
    if (!avahi) return std::unexpected(kMdnsLibraryMissing);
    auto state = std::make_unique<State>(*avahi);
    state->collector = std::move(collector);
    state->poll = avahi->avahi_threaded_poll_new();
    if (state->poll == nullptr) return std::unexpected(AVAHI_ERR_NO_MEMORY);
    int error = 0;
    state->client = avahi->avahi_client_new(avahi->avahi_threaded_poll_get(state->poll), AvahiClientFlags(0), on_client,
                                            nullptr, &error);
    if (state->client == nullptr) return std::unexpected(error);
    for (const Browse& browse : browses) {
        State::BrowseContext& context = state->browses.emplace_back(State::BrowseContext{state.get(), browse.tag});
        // A browse that cannot start is left out without a word.
        avahi->avahi_service_browser_new(state->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, browse.type.c_str(),
                                         nullptr, AvahiLookupFlags(0), on_browsed, &context);
    }
    // Started last: until now no callback can run, so the client and the list of contexts are
    // filled without taking the poll's lock.
    if (avahi->avahi_threaded_poll_start(state->poll) < 0) return std::unexpected(AVAHI_ERR_FAILURE);
    // Moving the unique_ptr does not move the State itself, so the pointers given to Avahi stay
    // valid.
    return std::unique_ptr<MdnsBrowser>(new MdnsBrowser(std::move(state)));
}

// When the library did not load, its load error is described whatever code was passed, since there
// is no Avahi function to ask.
std::string mdns_error_text(int error) {
    const auto& avahi = dynlib::avahi_library();
    if (!avahi) return dynlib::describe(avahi.error());
    return avahi->avahi_strerror(error);
}

// The path is "eSCL" unless a "_uscan" service names its own in the "rs" record. "/eSCL/" is
// trimmed to "eSCL", and an "rs" without a value gives an empty path, so the address ends in its
// slash.
MdnsServiceEntry mdns_service_entry(const MdnsService& service) {
    std::string path = "eSCL";
    if (service.tag == "_uscan") {
        if (const auto rs = service.txt.find("rs"); rs != service.txt.end()) {
            std::string_view value = rs->second ? std::string_view(*rs->second) : std::string_view();
            while (value.starts_with('/')) value.remove_prefix(1);
            while (value.ends_with('/')) value.remove_suffix(1);
            path = std::string(value);
        }
    }
    std::string name;
    if (const auto ty = service.txt.find("ty"); ty != service.txt.end()) {
        // A "ty" record without a value gives an empty name; the service name is used only when
        // the record is absent.
        name = ty->second.value_or("");
    } else {
        // Cuts at the service type: "Office._uscan._tcp.local" gives "Office".
        name = service.full_name.substr(0, service.full_name.find("._"));
    }
    // The tag is part of the first field, so one device announced under two tags yields two
    // different entries.
    return MdnsServiceEntry{service.tag + service.full_name, std::move(name),
                            "http://" + service.ipv4 + ":" + std::to_string(service.port) + "/" + path, service.tag};
}

}  // namespace velkora::scanning
