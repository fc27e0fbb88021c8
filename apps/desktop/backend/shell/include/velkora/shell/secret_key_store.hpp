#pragma once
// The profiles' keys in the desktop's keyring (the Secret Service, through libsecret): one entry
// per profile, attributes "service" = "ru.tolvane.velkora.ai" and "username" = the profile id,
// the key as its password. A keyring that does not answer ends each call after the time given,
// as a Storage error.

#include <chrono>
#include <memory>

#include "velkora-ai/key_store.hpp"

namespace velkora::shell {

inline constexpr std::chrono::seconds kKeyringTimeout{10};

std::shared_ptr<ai::KeyStore> make_secret_key_store(std::chrono::milliseconds timeout = kKeyringTimeout);

// The platform account's tokens in the same keyring, under the service
// "ru.tolvane.velkora.account" (the entry "tokens").
std::shared_ptr<ai::KeyStore> make_account_key_store(std::chrono::milliseconds timeout = kKeyringTimeout);

}  // namespace velkora::shell
