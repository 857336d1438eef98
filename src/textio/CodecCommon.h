// What the decoders of compressed sources and the encoders of compressed
// pieces share: the libraries' 32-bit counts and the wording of their
// reasons.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace lorvant {

// zlib and ISA-L count in 32-bit units: larger requests go in steps.
inline constexpr size_t k32BitStep = size_t{1} << 30;

// A library's reason as the middle of a sentence.
inline std::string Reason(const char* text) {
  std::string why = text != nullptr && *text != '\0' ? text : "invalid data";
  why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  while (!why.empty() && why.back() == '.') why.pop_back();
  return why;
}

}  // namespace lorvant
