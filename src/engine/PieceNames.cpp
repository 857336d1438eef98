#include "engine/PieceNames.h"

#include <cctype>
#include <string_view>

namespace lorvant {
namespace {

bool IsHex(std::string_view text) {
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsNumber(std::string_view text) {
  if (text.empty() || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string NumberedPieceName(int64_t n, const std::string& ext) { return std::to_string(n) + ext; }

bool IsNumberedPieceName(const std::string& name, const std::string& ext) {
  if (!name.ends_with(ext)) return false;
  return IsNumber(std::string_view(name).substr(0, name.size() - ext.size()));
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
