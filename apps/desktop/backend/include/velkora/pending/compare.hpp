#pragma once
// Stand-in for one comparison of the comparison module until it lands.

namespace velkora::pending {
struct CompareSession {};
}  // namespace velkora::pending

namespace velkora {
using CompareSession = pending::CompareSession;
}
