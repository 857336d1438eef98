/*
 * Resolves the key column for a per-key-value split and checks it against the source before
 * anything is written. CheckKeyColumn opens the source itself, requires byte text, and reads at
 * most one header record as CSV with the session's delimiter. It splits that record into names for
 * KeyColumnIndex. Without a header row, CheckColumnReach counts fields in the text the reader
 * holds through MostFields. Each refusal is an Exception, which CheckKeyColumn turns into a
 * refused Outcome.
 */
#include "engine/KeyColumn.h"

#include <algorithm>
#include <charconv>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "engine/KeyFileNames.h"
#include "fs/FileUtil.h"
#include "splittasks/FileSplitSession.h"
#include "textio/BlockTextReader.h"
#include "textio/CsvFields.h"
#include "textio/HeaderRecords.h"

namespace lorvant {
namespace {

// The most fields a record of byte text has, blank lines aside, the last
// record counted as far as text holds it.
int64_t MostFields(std::string_view text, char delimiter) {
  const auto delim = static_cast<unsigned char>(delimiter);
  int64_t most = 0, fields = 1;
  bool blank = true;
  CsvState state = CsvState::kFieldStart;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Outside quotes, a CR and an LF each end a record, so CR LF leaves a blank record, which is
    // skipped. For example, "a,b\r\nc" counts 2 and then 1, and 2 is returned.
    if ((c == '\n' || c == '\r') && state != CsvState::kQuoted) {
      if (!blank) most = std::max(most, fields);
      fields = 1;
      blank = true;
      state = CsvState::kFieldStart;
      continue;
    }
    blank = false;
    state = CsvStep(state, c, delim);
    // A field is counted each time CsvStep returns the state to kFieldStart; the record's first
    // field is the starting 1.
    if (state == CsvState::kFieldStart) ++fields;
  }
  // The text may end mid-record, and that partial record still counts.
  if (!blank) most = std::max(most, fields);
  return most;
}

}  // namespace

std::string WithoutLineEnd(std::string record, const std::string& line_end, bool keep_ends) {
  // With kept ends, the record's own end is stripped whatever line_end is: LF, then CR, so
  // "x\r\n", "x\n" and "x\r" all give "x".
  if (keep_ends) {
    if (!record.empty() && record.back() == '\n') record.pop_back();
    if (!record.empty() && record.back() == '\r') record.pop_back();
  } else if (record.ends_with(line_end)) {
    record.resize(record.size() - line_end.size());
  }
  return record;
}

int64_t KeyColumnIndex(const std::string& column, bool has_header,
                       const std::vector<std::string>& names, const std::string& source_name) {
  if (has_header) {
    // Exact names win over trimmed ones, and any name wins over a number: a header field "3" is
    // taken by its name before "3" could be read as column 3.
    for (const bool trimmed : {false, true}) {
      std::vector<size_t> found;
      for (size_t i = 0; i < names.size(); ++i) {
        if ((trimmed ? TrimText(names[i]) == TrimText(column) : names[i] == column)) {
          found.push_back(i);
        }
      }
      if (found.size() > 1) {
        // Either could be meant; taking the first would file by the wrong one.
        throw Exception("The key column \"" + KeyValueForLog(column, 60) +
                        "\" is in the header row of \"" + source_name +
                        "\" more than once (columns " + std::to_string(found[0] + 1) + " and " +
                        std::to_string(found[1] + 1) + "): give the column's number.");
      }
      if (!found.empty()) return static_cast<int64_t>(found[0]);
    }
  }
  const std::string text = TrimText(column);
  int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  // Only plain digits from 1 up count as a number; "0", "-1" and "2.5" fall through to the errors
  // below.
  if (!text.empty() && ec == std::errc() && ptr == end && number >= 1 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    if (has_header && number > static_cast<int64_t>(names.size())) {
      throw Exception("Column " + text + " is beyond the header row of \"" + source_name +
                      "\", which has " + std::to_string(names.size()) + " columns.");
    }
    return number - 1;
  }
  if (!has_header) {
    throw Exception("The key column \"" + column + "\" is no number, and \"" + source_name +
                    "\" is read without a header row to find it in: give the column's number, or "
                    "1 header line.");
  }
  // The refusal lists at most 20 header names, each cut to 60 bytes.
  std::string list;
  for (size_t i = 0; i < names.size() && i < 20; ++i) {
    list += (i == 0 ? "\"" : ", \"") + KeyValueForLog(names[i], 60) + "\"";
  }
  if (names.size() > 20) list += ", ...";
  throw Exception("The key column \"" + column + "\" is not in the header row of \"" + source_name +
                  "\" (" + list + ").");
}

void CheckColumnReach(const TBlockTextReader& reader, int64_t column, char delimiter,
                      const std::string& source_name) {
  const int64_t most = MostFields(reader.Buffered(), delimiter);
  // column is 0-based, so column 2 needs some record of at least 3 fields; with nothing to count
  // (most is 0), the check passes.
  if (most == 0 || most > column) return;
  const std::string shown = delimiter == '\t' ? "a tab" : "\"" + std::string(1, delimiter) + "\"";
  throw Exception("Column " + std::to_string(column + 1) +
                  " is beyond every record at the start of \"" + source_name + "\", which " +
                  (most == 1 ? "has" : "have") + " at most " + std::to_string(most) +
                  (most == 1 ? " field" : " fields") + " separated by " + shown + ".");
}

void RequireByteText(const TBlockTextReader& reader, const std::string& name) {
  if (reader.Layout().unit != LineUnit::kByte) {
    throw Exception("A file per key value needs byte text such as UTF-8; \"" + name +
                    "\" is UTF-16.");
  }
}

Outcome CheckKeyColumn(const TFileSplitSession& session) {
  TBlockTextReader reader;
  try {
    reader.Open(ExpandFileName(session.SourceFile));
  } catch (const Exception&) {
    return Outcome();
  }
  try {
    RequireByteText(reader, session.SourceFile);
    const char delimiter = DelimiterOf(session.Delimiter);
    const std::string line_end = "\r\n";
    const bool has_header = session.HeaderLines > 0;
    // Only the first header line is read, because it alone gives the names; with ends not kept,
    // WithoutLineEnd strips line_end before the fields are split.
    THeaderRecords first = ReadHeaderRecords(reader, has_header ? 1 : 0, true, false, line_end,
                                             kMaxHeaderBytes, delimiter);
    const std::vector<std::string> names =
        first.lines > 0
            ? CsvFieldsOf(WithoutLineEnd(std::move(first.bytes), line_end, false), delimiter)
            : std::vector<std::string>();
    const int64_t column =
        KeyColumnIndex(session.SplitByColumn, first.lines > 0, names, session.SourceFile);
    // The reach check runs only without a header row, and only when a first line exists; an empty
    // source has nothing to judge by.
    if (first.lines == 0 && reader.ReadLine()) {
      CheckColumnReach(reader, column, delimiter, session.SourceFile);
    }
  } catch (const Exception& e) {
    return Outcome::Refused(e.Message());
  }
  return Outcome();
}

}  // namespace lorvant
