// The names a split gives its pieces, and whether a name found in an output
// folder is one the split would write itself: only such files are replaced
// when the folder is not to be emptied.
#pragma once

#include <cstdint>
#include <string>

namespace lorvant {

// What a refusal of an output folder holding other files adds: the way to
// have it emptied all the same.
inline constexpr char kCleanHint[] = "Give --clean to empty it first, or choose another folder.";

// The numbered piece n (from 1): n in decimal without leading zeros, then
// ext (with its dot, or "").
std::string NumberedPieceName(int64_t n, const std::string& ext);

// Whether name is NumberedPieceName of some n for ext.
bool IsNumberedPieceName(const std::string& name, const std::string& ext);

// Whether name could be a piece of a split by key column for ext
// (KeyFileName): a stem no value's escaping rules out, and ext. With no
// ext nothing is taken for a piece, since any file would be.
bool IsKeyPieceName(const std::string& name, const std::string& ext);

}  // namespace lorvant
