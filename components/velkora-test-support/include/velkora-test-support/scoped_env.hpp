#pragma once
// Sets (or, with nullopt, unsets) an environment variable for the lifetime of the object and
// puts the old value back afterwards. Not for tests that run threads reading the environment.

#include <optional>
#include <string>

namespace velkora::testing {

class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace velkora::testing
