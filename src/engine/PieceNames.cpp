/*
 * Builds and recognises the names of pieces. Name pads the piece number with zeros. Holds parses
 * the middle of a name and accepts it only if Name rebuilds exactly the same string, so each
 * number has one accepted spelling. IsKeyPieceName drops an optional trailing "_N" from the stem,
 * then accepts the stem only if every percent escape in it is well formed.
 */
#include "engine/PieceNames.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "fs/FileUtil.h"

namespace lorvant {
namespace {

bool IsHex(std::string_view text) {
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsNumber(std::string_view text) {
  // Empty text fails, and so does any leading zero, so neither "_0" nor "_07" counts as a piece
  // number.
  if (text.empty() || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string PieceExt(const std::string& source_name, Compression codec) {
  return ExtractFileExt(WithoutCompressionSuffix(source_name)) + CompressionSuffix(codec);
}

std::string TPieceNames::Name(int64_t n) const {
  std::string number = std::to_string(n);
  // With digits 3, n = 7 gives "007", while n = 1234 is already wider and stays "1234".
  if (number.size() < static_cast<size_t>(digits)) number.insert(0, digits - number.size(), '0');
  return prefix + number + ext;
}

bool TPieceNames::Holds(const std::string& name) const {
  if (name.size() <= prefix.size() + ext.size() || !name.starts_with(prefix) ||
      !name.ends_with(ext)) {
    return false;
  }
  const std::string_view number(name.data() + prefix.size(),
                                name.size() - prefix.size() - ext.size());
  // Its own name again: no other spelling of the number (zeros the width
  // does not call for) is a piece.
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // With prefix "p", digits 3 and ext ".csv", "p07.csv" parses to 7, but Name(7) is "p007.csv", so
  // the name is refused.
  return ec == std::errc() && end == number.data() + number.size() && n >= 1 && Name(n) == name;
}

bool IsKeyPieceName(const std::string& name, const std::string& ext) {
  if (ext.empty() || name.size() <= ext.size() || !name.ends_with(ext)) return false;
  std::string_view stem(name.data(), name.size() - ext.size());
  // A later piece's number.
  if (const size_t at = stem.rfind('_');
      at != std::string_view::npos && at > 0 && IsNumber(stem.substr(at + 1))) {
    stem = stem.substr(0, at);
  }
  if (stem.empty() || stem[0] == '.') return false;
  if (stem == "%empty" || stem == "%dot" || stem == "%dotdot") return true;
  for (size_t i = 0; i < stem.size(); ++i) {
    if (stem[i] != '%') continue;
    // A cut name ends in its value's hash.
    if (stem.substr(i, 2) == "%~") return i + 18 == stem.size() && IsHex(stem.substr(i + 2));
    if (i + 3 > stem.size() || !IsHex(stem.substr(i + 1, 2))) return false;
    i += 2;
  }
  return true;
}

}  // namespace lorvant
