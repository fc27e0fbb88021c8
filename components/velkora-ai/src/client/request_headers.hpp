#pragma once
// The headers the component sends, checked before anything is sent, and the key kept out of
// every error text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-ai/error.hpp"
#include "velkora-ai/profile.hpp"

namespace velkora::ai {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "Authorization": "Bearer {key}" when the key is not empty.
void add_bearer(HeaderList& headers, const Profile& profile);

// Each pair of the profile's headers whose trimmed name is not empty, trimmed.
void add_profile_headers(HeaderList& headers, const Profile& profile);

// Connection "недопустимый заголовок «{name}»" for the first name that is not a token or value
// holding a control character other than tab.
std::optional<AiError> refused_header(const HeaderList& headers);

// The error with the profile's key (8 characters or more) replaced by "***" in its texts.
AiError without_key(AiError error, const Profile& profile);

}  // namespace velkora::ai
