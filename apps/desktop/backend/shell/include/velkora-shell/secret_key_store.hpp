#pragma once
// The profiles' keys in the desktop's keyring (the Secret Service, through libsecret): one entry
// per profile, attributes "service" = "ru.tolvane.velkora.ai" and "username" = the profile id,
// the key as its password. A keyring that does not answer ends each call after the time given,
// as a Storage error: by default kKeyringAnswerLimit, short, since the assistant's settings wait
// for the call (a locked keyring that cannot show its prompt never answers).

#include <chrono>
#include <memory>

#include "velkora-ai/key_store.hpp"

namespace velkora::shell {

inline constexpr std::chrono::seconds kKeyringAnswerLimit{5};

std::shared_ptr<ai::KeyStore> make_secret_key_store(std::chrono::milliseconds timeout = kKeyringAnswerLimit);

// The platform account's tokens in the same keyring, under the service
// "ru.tolvane.velkora.account" (the entry "tokens").
std::shared_ptr<ai::KeyStore> make_account_key_store(std::chrono::milliseconds timeout = kKeyringAnswerLimit);

}  // namespace velkora::shell
