#include "engine/KeyFileNames.h"

#include <algorithm>
#include <cstdio>

namespace lorvant {
namespace {

// Bytes of the UTF-8 sequence starting s[i], or 0 when none starts there.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  uint32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are no text.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendHex(std::string* out, unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  out->push_back('%');
  out->push_back(kDigits[c >> 4]);
  out->push_back(kDigits[c & 15]);
}

// 64 bits of the value: FNV-1a, mixed at the end so that every bit of the
// value reaches the digits shown.
uint64_t ValueHash(std::string_view value) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : value) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::string Stem(std::string_view value, bool numbered, bool* changed) {
  *changed = true;
  if (value.empty()) return "%empty";
  if (value == ".") return "%dot";
  if (value == "..") return "%dotdot";
  std::string stem;
  stem.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    const size_t n = Utf8Length(value, i);
    // A leading dot would hide the file from the usual listings.
    if (n == 0 || c < 0x20 || c == 0x7F || c == '/' || c == '%' || (c == '.' && i == 0)) {
      AppendHex(&stem, c);
      ++i;
      continue;
    }
    // C1 controls (U+0080..U+009F) are control characters too.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0) {
      AppendHex(&stem, c);
      AppendHex(&stem, static_cast<unsigned char>(value[i + 1]));
      i += 2;
      continue;
    }
    stem.append(value.substr(i, n));
    i += n;
  }
  if (numbered) {
    size_t digits = stem.size();
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    if (digits < stem.size() && digits > 0 && stem[digits - 1] == '_') {
      stem.replace(digits - 1, 1, "%5F");
    }
  }
  *changed = stem != value;
  return stem;
}

}  // namespace

std::string KeyFileName(std::string_view value, int64_t piece, bool numbered,
                        const std::string& ext, size_t name_max, bool* changed) {
  std::string stem = Stem(value, numbered, changed);
  const std::string tail = (piece > 1 ? "_" + std::to_string(piece) : std::string()) + ext;
  // Numbered pieces keep room for any piece's number, so all of a value's
  // files share one stem and sort and glob together.
  const size_t reserved = ext.size() + (numbered ? kPieceNumberRoom : 0);
  if (stem.size() + reserved > name_max) {
    *changed = true;
    char hash[24];
    std::snprintf(hash, sizeof hash, "%%~%016llx",
                  static_cast<unsigned long long>(ValueHash(value)));
    const size_t room = name_max > reserved + 18 ? name_max - reserved - 18 : 0;
    size_t cut = 0;
    // Whole characters and whole %XX only.
    for (size_t i = 0; i < stem.size();) {
      const size_t n = stem[i] == '%' ? 3 : std::max<size_t>(1, Utf8Length(stem, i));
      if (i + n > room) break;
      i += n;
      cut = i;
    }
    stem = stem.substr(0, cut) + hash;
  }
  return stem + tail;
}

std::string KeyValueForLog(std::string_view value, size_t max_bytes) {
  std::string text;
  auto hex = [&text](unsigned char c) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\x%02X", c);
    text += digits;
  };
  size_t i = 0;
  // The bytes a file name escapes are escaped here too: no control
  // character reaches a terminal, and the log stays UTF-8.
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    const size_t n = Utf8Length(value, i);
    if (i + std::max<size_t>(n, 1) > max_bytes) break;
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0;
    if (n == 0 || c < 0x20 || c == 0x7F) {
      hex(c);
      ++i;
    } else if (c1) {
      hex(c);
      hex(static_cast<unsigned char>(value[i + 1]));
      i += 2;
    } else {
      text.append(value.substr(i, n));
      i += n;
    }
  }
  if (i < value.size()) text += "...";
  return text;
}

}  // namespace lorvant
