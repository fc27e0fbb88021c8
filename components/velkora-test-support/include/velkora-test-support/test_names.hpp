#pragma once
// Names of parameterised test cases. GoogleTest accepts only ASCII letters, digits and '_' in
// them, and ctest lists them as `Suite/Case.Test/<name>`, so a case is named by what it is (its
// file, its producer) rather than by its index or by the bytes of its parameter, which hold
// addresses that change from one build to the next.

#include <string>
#include <string_view>

namespace velkora::testing {

// `text` as a case name: ASCII letters and digits kept, every other run of bytes (dots, dashes,
// spaces, non-ASCII letters) one '_', none at either end.
inline std::string case_name(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name.push_back('_');
        gap = false;
        name.push_back(c);
    }
    return name;
}

}  // namespace velkora::testing
