/*
 * Keeps secrets in the desktop's keyring through libsecret, behind the KeyStore interface. Each
 * get, set or remove blocks its caller, with a Deadline on the stack that cancels the libsecret
 * call when the time is up. A GError from the call goes through keyring_error and comes back as a
 * storage error. The calls change no member of the store, and the two factories differ only in the
 * service name and the label they give it.
 */
#include "velkora-shell/secret_key_store.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <libsecret/secret.h>

#include "velkora-work/platform/account_tokens.hpp"

namespace velkora::shell {
namespace {

// Items are found by their two attributes, whoever stored them (secret-tool as well).
const SecretSchema kSchema = {
    "ru.tolvane.velkora.ai",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// A cancellable that a watcher thread cancels once the time is up, unless the call ended first.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
        // Started in the body, when the mutex, the condition and the flag that the thread uses
        // exist.
        watcher_ = std::thread([this, timeout] {
            std::unique_lock lock(mutex_);
            // wait_for gives false only if the time passed with done_ still unset. The predicate
            // also covers a call that ended before the waiting began, and spurious wake-ups.
            if (!ended_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        });
    }
    // The order matters: the flag is set under the lock so that the watcher cannot miss it, and
    // the cancellable is released only after the join, as the watcher may still be using it. With
    // a timeout of 5000 ms and a call that took 20 ms, the notification ends the wait at once
    // instead of after the other 4980 ms.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Borrowed: valid only while the Deadline lives.
    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

// Takes ownership of `error` and frees it, after its message has been copied. Null is accepted and
// gives a general text. Only the Deadline cancels these calls, so a cancelled call is reported as
// a timeout.
ai::AiError keyring_error(GError* error) {
    std::string cause = error != nullptr ? error->message : "связка ключей не ответила";
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        cause = "связка ключей не ответила вовремя";
    }
    if (error != nullptr) g_error_free(error);
    return ai::AiError::storage(std::move(cause));
}

class SecretKeyStore final : public ai::KeyStore {
public:
    SecretKeyStore(std::string_view service, std::string_view label, std::chrono::milliseconds timeout)
        : service_(service), label_(label), timeout_(timeout) {}

    // Has three outcomes: an error, an empty optional when nothing is stored under `id`, or the
    // key.
    std::expected<std::optional<std::string>, ai::AiError> get(std::string_view id) override {
        const std::string user(id);
        Deadline deadline(timeout_);
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(&kSchema, deadline.cancellable(), &error, "service",
                                                      service_.c_str(), "username", user.c_str(), nullptr);
        // Checked before the password, because libsecret returns null for a failure as well as for
        // a missing item.
        if (error != nullptr) return std::unexpected(keyring_error(error));
        if (password == nullptr) return std::optional<std::string>();
        std::optional<std::string> key(password);
        // Memory from libsecret has to go back through its own function, once the key has been
        // copied out.
        secret_password_free(password);
        return key;
    }

    // An item that already has the same service and user name is replaced, so setting a key twice
    // leaves one item.
    std::expected<void, ai::AiError> set(std::string_view id, std::string_view key) override {
        const std::string user(id);
        const std::string secret(key);
        // Only for people who look into the keyring; lookups go by the attributes. With the
        // profile label and the id "p1" it reads "Велкора: ключ профиля p1".
        const std::string label = label_ + user;
        Deadline deadline(timeout_);
        GError* error = nullptr;
        secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   deadline.cancellable(), &error, "service", service_.c_str(), "username",
                                   user.c_str(), nullptr);
        if (error != nullptr) return std::unexpected(keyring_error(error));
        return {};
    }

    // Removing an id that has no item succeeds: libsecret reports that through its return value,
    // not through `error`.
    std::expected<void, ai::AiError> remove(std::string_view id) override {
        const std::string user(id);
        Deadline deadline(timeout_);
        GError* error = nullptr;
        secret_password_clear_sync(&kSchema, deadline.cancellable(), &error, "service", service_.c_str(), "username",
                                   user.c_str(), nullptr);
        if (error != nullptr) return std::unexpected(keyring_error(error));
        return {};
    }

    bool lasting() const override { return true; }

private:
    // Half of every lookup: a different value no longer finds the items stored before.
    const std::string service_;
    const std::string label_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

// Does not contact the keyring yet; an unreachable one shows up in the first call on the store.
std::shared_ptr<ai::KeyStore> make_secret_key_store(std::chrono::milliseconds timeout) {
    return std::make_shared<SecretKeyStore>(ai::kKeyService, "Велкора: ключ профиля ", timeout);
}

// A service name of its own keeps these items apart from the profile keys, even under an equal id.
std::shared_ptr<ai::KeyStore> make_account_key_store(std::chrono::milliseconds timeout) {
    return std::make_shared<SecretKeyStore>(platform::kAccountService, "Велкора: вход в аккаунт платформы, ", timeout);
}

}  // namespace velkora::shell
