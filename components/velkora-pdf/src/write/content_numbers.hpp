#pragma once
// Numbers of written content: each in the form of write_real, followed by one blank.

#include <initializer_list>
#include <string>

#include "velkora-pdf/writer.hpp"

namespace velkora::pdf::detail {

inline void write_numbers(std::string& out, std::initializer_list<double> numbers) {
    for (const double value : numbers) {
        write_real(value, out);
        out += ' ';
    }
}

}  // namespace velkora::pdf::detail
