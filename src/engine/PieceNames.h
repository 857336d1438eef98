// The names a split gives its pieces, and whether a name found in an output
// folder is one the split would write itself: only such files are replaced
// when the folder is not to be emptied.
#pragma once

#include <cstdint>
#include <string>

#include "textio/Compression.h"

namespace lorvant {

// What a refusal of an output folder holding other files adds: the way to
// have it emptied all the same.
inline constexpr char kCleanHint[] = "Give --clean to empty it first, or choose another folder.";

// The extension of a split's pieces: the text's, which is the source's
// without a compression suffix (whether or not the source is compressed:
// a plain "x.csv.gz" holds CSV text), then the suffix of the pieces' own
// codec.
std::string PieceExt(const std::string& source_name, Compression codec);

// How a numbered split names its pieces: prefix, the number (from 1)
// padded with zeros to at least digits, then ext (with its dot, or "").
struct TPieceNames {
  std::string prefix;
  int digits = 0;
  std::string ext;

  // Piece n's name; a number wider than digits is written whole.
  std::string Name(int64_t n) const;
  // Whether name is Name(n) for some n: the files a run of this split
  // would write.
  bool Holds(const std::string& name) const;
};

// Whether name could be a piece of a split by key column for ext
// (KeyFileName): a stem no value's escaping rules out, and ext. With no
// ext nothing is taken for a piece, since any file would be.
bool IsKeyPieceName(const std::string& name, const std::string& ext);

}  // namespace lorvant
