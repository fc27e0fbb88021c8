/*
 * Sets or removes an environment variable for the life of an object and then puts back what was
 * there, where an earlier absence is restored as absence, not as an empty value.
 */
#include "velkora-test-support/scoped_env.hpp"

#include <stdlib.h>

#include <utility>

namespace velkora::testing {
namespace {

void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, because setenv may invalidate the pointer.
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    set_or_unset(name_, value);
}

ScopedEnv::~ScopedEnv() { set_or_unset(name_, old_); }

}  // namespace velkora::testing
