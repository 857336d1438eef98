// Finding the key column of a file per key value: by its name in the
// header row or by its number, and whether the records reach it; refused
// with the reason in the run's words before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Outcome.h"

namespace lorvant {

class TBlockTextReader;
class TFileSplitSession;

// The header records a key split reads at most.
constexpr size_t kMaxHeaderBytes = 16 << 20;

// record without its line end: the end it has (CR LF, LF or CR) with
// keep_ends, else line_end when it ends with it.
std::string WithoutLineEnd(std::string record, const std::string& line_end, bool keep_ends);

// The 0-based column `column` names: a field of the header record names
// (its name, spaces around it aside), else its number from 1. Throws
// Exception saying why there is none (a name twice, a number beyond the
// header row, a name without a header row).
int64_t KeyColumnIndex(const std::string& column, bool has_header,
                       const std::vector<std::string>& names, const std::string& source_name);

// Without a header row the column is a number, which no record may reach:
// a wrong delimiter or column would leave every record without a key.
// Judged by the records read ahead from the reader's current line; throws
// Exception saying why.
void CheckColumnReach(const TBlockTextReader& reader, int64_t column, char delimiter,
                      const std::string& source_name);

// Throws Exception unless the reader's text is byte text (UTF-8 and the
// like): the key is looked for byte by byte.
void RequireByteText(const TBlockTextReader& reader, const std::string& name);

// Whether a split of session by its key column would take the column and
// the source's text; refused, in the run's words, when it would not (a
// source that cannot be opened is allowed here: the run reports it). Reads
// the source's header records only. Lets a window answer before a run.
Outcome CheckKeyColumn(const TFileSplitSession& session);

}  // namespace lorvant
