// The candidate eSCL base addresses of an address as typed, found or remembered.

#include <string>

#include "velkora-work/scanning/escl_capabilities.hpp"

namespace velkora::scanning {

std::vector<std::string> escl_base_urls(std::string_view address) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    constexpr std::string_view scheme = "http://";
    const std::size_t first = address.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::string_view rest = address.substr(first, address.find_last_not_of(blanks) - first + 1);
    while (rest.starts_with(scheme)) rest.remove_prefix(scheme.size());
    while (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) return {};
    const std::string host(rest);
    if (rest.find("/eSCL") != std::string_view::npos || rest.find("/escl") != std::string_view::npos)
        return {"http://" + host};
    // A colon means that a port was given, so one address is enough: "office:9095" gives only that
    // port. Plain "office/" loses its slash and gives three, without a port, with 631 and with
    // 8080. Their order matters, since probe_endpoints takes the first that answers. Blank input
    // gives an empty list.
    if (rest.find(':') != std::string_view::npos && !rest.starts_with('[')) return {"http://" + host + "/eSCL"};
    return {"http://" + host + "/eSCL", "http://" + host + ":631/eSCL", "http://" + host + ":8080/eSCL"};
}

}  // namespace velkora::scanning
