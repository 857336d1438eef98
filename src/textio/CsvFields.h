// Where a CSV record stands after some of its bytes, as RFC 4180 and the
// common readers see it, so a split can tell whether a line break ends the
// record or is data inside a quoted field, and the fields' values. Fields
// are separated by a delimiter (a comma unless told otherwise); a quote is
// special only at a field's start, where it opens a quoted field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/CharsetUtil.h"

namespace lorvant {

enum class CsvState : uint8_t {
  kFieldStart,     // at the start of a record or a field
  kUnquoted,       // inside a field that did not start with a quote: quotes are data
  kQuoted,         // inside a quoted field: line breaks are data
  kQuoteInQuoted,  // after a quote inside a quoted field: "" is one quote, else it closed the field
};

// The state after the code unit c (never a line break outside a quoted
// field) from s. A quote that closed a field and more text after it leave
// the rest of the field unquoted, as lenient readers take it.
constexpr CsvState CsvStep(CsvState s, uint32_t c, uint32_t delimiter = ',') {
  switch (s) {
    case CsvState::kFieldStart:
      return c == '"'         ? CsvState::kQuoted
             : c == delimiter ? CsvState::kFieldStart
                              : CsvState::kUnquoted;
    case CsvState::kUnquoted:
      return c == delimiter ? CsvState::kFieldStart : CsvState::kUnquoted;
    case CsvState::kQuoted:
      return c == '"' ? CsvState::kQuoteInQuoted : CsvState::kQuoted;
    case CsvState::kQuoteInQuoted:
      return c == '"'         ? CsvState::kQuoted
             : c == delimiter ? CsvState::kFieldStart
                              : CsvState::kUnquoted;
  }
  return s;
}

// Whether the quote met in state s is syntax, not data of the field: one
// that opens or closes a quoted field, or the first of a doubled one.
constexpr bool CsvQuoteIsSyntax(CsvState s) {
  return s == CsvState::kFieldStart || s == CsvState::kQuoted;
}

// Whether a line break met in state s is data of a quoted field, so the
// record goes on past it.
constexpr bool CsvRecordGoesOn(CsvState s) { return s == CsvState::kQuoted; }

// The state after bytes (whole code units of unit, no line break) from s.
CsvState ScanCsv(std::string_view bytes, LineUnit unit, CsvState s, char delimiter = ',');

// Follows one record of byte text as its bytes come, in any number of
// pieces (a quoted field's line breaks among them), and gathers the value
// of one field without its quotes ("" is one quote).
class TCsvFieldReader {
 public:
  // column: 0-based; -1 gathers none, only following the record.
  TCsvFieldReader(int64_t column, char delimiter) : column_(column), delimiter_(delimiter) {}

  // Starts a new record.
  void Reset() {
    state_ = CsvState::kFieldStart;
    field_ = 0;
    value_.clear();
  }
  // Follows bytes of the record.
  void Feed(std::string_view bytes);
  // The record ended (a line break outside a quoted field, or the file's
  // end): a chosen field still open ends here.
  void EndRecord() {
    if (field_ == column_) ++field_;
  }
  // Whether the chosen field is complete.
  bool HasValue() const { return field_ > column_; }
  // Fields the record has so far; before EndRecord.
  int64_t Fields() const { return field_ + 1; }
  // The chosen field's value ("" for a record with fewer fields).
  const std::string& Value() const { return value_; }
  // Whether a line break now would be data of a quoted field.
  bool InQuotes() const { return CsvRecordGoesOn(state_); }

 private:
  const int64_t column_;
  const char delimiter_;
  CsvState state_ = CsvState::kFieldStart;
  int64_t field_ = 0;  // index of the field the bytes are in
  std::string value_;
};

// The fields of one whole record of byte text (without its line end),
// unquoted.
std::vector<std::string> CsvFieldsOf(std::string_view record, char delimiter);

}  // namespace lorvant
