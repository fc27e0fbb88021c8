#pragma once
// A visitor made of lambdas, one per alternative of a variant.

namespace ostrel::ocr::detail {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace ostrel::ocr::detail
