// The file names a split by key column gives each value's pieces: the
// value itself where it is a safe file name, else a form no other value
// can have, so that different values never share a file, and none is
// hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

// Bytes a numbered piece's "_<piece>" may take: any 64-bit number.
inline constexpr size_t kPieceNumberRoom = 20;

// The name of piece `piece` (1-based) of `value`: <stem><ext>, and for a
// later piece <stem>_<piece><ext>. The stem is the value with "/", "%",
// control characters and bytes that are not UTF-8 written as %XX; "",
// "." and ".." become "%empty", "%dot" and "%dotdot"; with numbered pieces
// a value ending in _<digits> has that "_" written as %5F, so it never
// takes a later piece's name. A name longer than name_max bytes (with room
// for any piece's number, when numbered) is cut, at a character's end, and
// given "%~" and 16 hex digits of the value's hash, the same for all its
// pieces. *changed: whether the stem differs from the value.
std::string KeyFileName(std::string_view value, int64_t piece, bool numbered,
                        const std::string& ext, size_t name_max, bool* changed);

// The value as one line of a log: control characters (C1 ones too) and
// bytes that are not UTF-8 as \xNN, cut at a character's end within
// max_bytes with "...".
std::string KeyValueForLog(std::string_view value, size_t max_bytes = 200);

}  // namespace lorvant
