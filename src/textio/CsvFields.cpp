/*
 * Drives the CsvStep state machine over raw text in three ways: ScanCsv carries a record's state
 * across a run of code units, TCsvFieldReader::Feed follows a record arriving in pieces while
 * keeping one chosen field's bytes, and CsvFieldsOf splits a whole record into fields. Quotes that
 * CsvQuoteIsSyntax marks as syntax never reach a value.
 */
#include "textio/CsvFields.h"

#include <cstring>

#include "base/Unicode.h"

namespace lorvant {

CsvState ScanCsv(std::string_view bytes, LineUnit unit, CsvState s, char delimiter) {
  const auto delim = static_cast<unsigned char>(delimiter);
  // UTF-16 is stepped unit by unit without skipping; an odd last byte is not stepped.
  if (unit != LineUnit::kByte) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool be = unit == LineUnit::kUtf16BE;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) s = CsvStep(s, Utf16Unit(p + i, be), delim);
    return s;
  }
  // Inside a field only its end matters: a quote in a quoted field, a
  // delimiter in an unquoted one. Whole stretches are skipped to it.
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (s == CsvState::kQuoted || s == CsvState::kUnquoted) {
      const char stop = s == CsvState::kQuoted ? '"' : delimiter;
      const void* hit = std::memchr(p, stop, static_cast<size_t>(end - p));
      // With no stop byte left, no other byte can change kQuoted or kUnquoted, so the state holds
      // to the run's end.
      if (hit == nullptr) return s;
      p = static_cast<const char*>(hit);
    }
    s = CsvStep(s, static_cast<unsigned char>(*p++), delim);
  }
  return s;
}

void TCsvFieldReader::Feed(std::string_view bytes) {
  const auto delim = static_cast<unsigned char>(delimiter_);
  size_t i = 0;
  while (i < bytes.size()) {
    if (field_ != column_) {
      // The other fields are only followed, whole stretches at a time.
      const size_t rest = bytes.size() - i;
      const CsvState before = state_;
      const char* p = bytes.data() + i;
      if (before == CsvState::kQuoted || before == CsvState::kUnquoted) {
        const char stop = before == CsvState::kQuoted ? '"' : delimiter_;
        const void* hit = std::memchr(p, stop, rest);
        if (hit == nullptr) return;
        i = static_cast<size_t>(static_cast<const char*>(hit) - bytes.data());
      }
      const auto c = static_cast<unsigned char>(bytes[i++]);
      state_ = CsvStep(state_, c, delim);
      // field_ counts the delimiters that end fields, so it equals column_ just when the chosen
      // field begins.
      if (state_ == CsvState::kFieldStart) ++field_;
      continue;
    }
    const auto c = static_cast<unsigned char>(bytes[i++]);
    const CsvState before = state_;
    state_ = CsvStep(state_, c, delim);
    if (state_ == CsvState::kFieldStart) {
      ++field_;
      continue;
    }
    // Example: the field "a""b" keeps a, the pair's second quote and b, giving a"b.
    if (!(c == '"' && CsvQuoteIsSyntax(before))) value_.push_back(static_cast<char>(c));
  }
}

std::vector<std::string> CsvFieldsOf(std::string_view record, char delimiter) {
  // There is one field to start with, so an empty record gives one empty field, and "a," gives "a"
  // and "".
  std::vector<std::string> fields(1);
  CsvState state = CsvState::kFieldStart;
  for (const char ch : record) {
    const auto c = static_cast<unsigned char>(ch);
    const CsvState before = state;
    state = CsvStep(state, c, static_cast<unsigned char>(delimiter));
    if (state == CsvState::kFieldStart) {
      fields.emplace_back();
    } else if (!(c == '"' && CsvQuoteIsSyntax(before))) {
      fields.back().push_back(ch);
    }
  }
  return fields;
}

}  // namespace lorvant
