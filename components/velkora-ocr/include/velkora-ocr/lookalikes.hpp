#pragma once
// Letters of one script read as their look-alikes of the other: the recogniser cannot tell a
// Cyrillic «О» from a Latin «O», so a recognised word may come out as «ООO» or «АКT». Such words
// look right but other programs' searches miss them.

#include <span>

namespace velkora::ocr {

// Each run of letters (letters between digits, hyphens and other marks) that holds more
// Cyrillic than Latin letters gets its Latin look-alikes (A B C E H K M O P T X a c e o p x y)
// turned into the Cyrillic ones, and a run with more Latin letters the reverse. Runs wholly in
// one script, runs with as many letters of each, and everything that is not a letter stay.
void unify_lookalike_letters(std::span<char32_t> word);

}  // namespace velkora::ocr
