#pragma once
// Reading limits of the PDF component. Each bounds how much work or memory hostile input can
// demand; every check against them lives in the code that reads the structure named.

#include <cstddef>
#include <cstdint>

namespace velkora::pdf {

// Arrays and dictionaries open at one time, in objects and in content streams alike. Keeps the
// recursive readers far from the end of a 2 MiB worker stack.
inline constexpr std::uint64_t kMaxNestingDepth = 256;

// Distinct cross-reference sections followed through /Prev and /XRefStm before a file is refused.
inline constexpr std::size_t kMaxXrefSections = 1024;

// Widest field of a cross-reference stream row (/W), in bytes: a field is read into 64 bits.
inline constexpr std::uint64_t kMaxXrefFieldWidth = 8;

// "startxref" is looked for in this many bytes at the end of a file before the whole file is
// searched.
inline constexpr std::size_t kStartxrefTailWindow = 2048;

// Most bytes one FlateDecode filter may produce; decompression stops there.
inline constexpr std::size_t kMaxDecodedStreamBytes = std::size_t{256} * 1024 * 1024;

// References followed by one resolve_object call before the chain is refused.
inline constexpr int kMaxReferenceLoads = 64;

// Objects whose loading may wait on one another in one call chain (an object inside an object
// stream, that stream, an indirect /Length of it, ...). Sound files need a handful; the limit
// keeps a hostile chain of object streams from exhausting the stack.
inline constexpr std::size_t kMaxNestedObjectLoads = 32;

// Pages of one document; a longer page table is refused.
inline constexpr std::size_t kMaxPages = 1'000'000;

// Ancestors searched through /Parent for inherited page resources.
inline constexpr int kMaxResourceAncestors = 63;

}  // namespace velkora::pdf
