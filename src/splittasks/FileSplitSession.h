// The split task: source file, output folder and lines per output file, the
// options (header lines, a size limit, CSV records, line ends kept, pieces
// compressed, a file per value of a key column), and its task file (".sft", an INI file with the
// section "Split").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Outcome.h"
#include "splittasks/TaskSession.h"
#include "textio/Compression.h"

namespace lorvant {

class TFileSplitSession : public TTaskSession {
 public:
  TFileSplitSession();

  std::string SourceFile;
  std::string DestFolder;
  int32_t MaxLines = 0;
  // Options; each at its default leaves the split as it always was, and a
  // key at its default is not written to a task file that lacks it.
  int32_t HeaderLines = 0;    // lines (records) at the source's start that begin every piece
  int64_t MaxBytes = 0;       // a piece's size limit in bytes; 0 none
  bool CsvRecords = false;    // records follow CSV quoting, not lines
  bool KeepLineEnds = false;  // each line keeps its own end instead of CR LF
  // N pieces of nearly equal size instead of MaxLines lines each; 0 off.
  int32_t Parts = 0;
  std::string Compress;  // pieces written as "gz" or "zst"; "" as they are
  // A file per value of this column (its header name, or its 1-based
  // number) instead of numbered pieces; "" off. MaxLines 0 then sets no
  // limit; a larger one continues a value in <value>_2, <value>_3, ...
  std::string SplitByColumn;
  // The key column's field delimiter as written: one character, "\t" for
  // a tab; "" a comma.
  std::string Delimiter;
  // Numbered pieces are named <PiecePrefix><number><ext>, the number padded
  // with zeros to PieceDigits (0: as it is; a wider number is written
  // whole); a split by key column names its files after the values.
  std::string PiecePrefix;
  int32_t PieceDigits = 0;
  // Never in a task file: the output folder may hold only pieces of an
  // earlier run of this split, which are replaced; anything else refuses
  // the run. The command line's way, which asks nobody; a task run empties
  // the folder.
  bool OwnPiecesOnly = false;
  // Never in a task file: the source may be a pipe, FIFO or device, read
  // once in order (the command line's standard input among them).
  bool SourceMayBeStream = false;
  // Whether the options read from a task file can be used: refused, with
  // why, at the first that cannot (a number or size that does not read, a
  // switch that is no on or off, a Compress that is no format, ...), which
  // itself keeps its default. A run refuses such a task.
  Outcome OptionsRead;

  // Whether any option differs from its default.
  bool HasOptions() const {
    return HeaderLines != 0 || MaxBytes != 0 || CsvRecords || KeepLineEnds || Parts != 0 ||
           !Compress.empty() || !SplitByColumn.empty() || !Delimiter.empty() ||
           !PiecePrefix.empty() || PieceDigits != 0;
  }

  bool SameAs(const TTaskSession& other) const override;
  // Writes "SourceFile", "DestFolder", "MaxLines" into section "Split",
  // and "HeaderLines", "MaxBytes", "CsvRecords", "KeepLineEnds", "Parts",
  // "Compress", "SplitByColumn", "Delimiter", "PiecePrefix", "PieceDigits"
  // when set or already in the file.
  void WriteToFile(const std::string& file_name) override;
  // Reads the keys of the file (name expanded to a full path first);
  // missing keys read as "" and 0 (options: their defaults); a number or
  // size that does not read, a switch that is no on or off, a Compress
  // other than gz, zst (in either letter case) or "", a Delimiter that is
  // no one character, or a PiecePrefix or PieceDigits that cannot name a
  // file, refuses OptionsRead.
  void ReadFromFile(const std::string& file_name) override;
  std::unique_ptr<TTaskSession> NewSession() const override;
  // "From : <source>" CR LF "To : <folder>" CR LF "Max Lines per Split File:
  // <n>", then a line for each option that is set.
  std::string GetDescription() const override;
};

// Whether `compress` can be the Compress option ("", "gz" or "zst");
// refused with why, as a sentence, otherwise.
Outcome CheckCompressOption(const std::string& compress);
// Whether `delimiter` can be the Delimiter option: one character other
// than a quote or a line break, "\t", or ""; refused with why otherwise.
Outcome CheckDelimiterOption(const std::string& delimiter);
// Whether `prefix` can start the pieces' names (no "/", no line break or
// other control character, at most 200 bytes); refused with why otherwise.
Outcome CheckPiecePrefixOption(const std::string& prefix);
// Whether `digits` (as a task file holds it) can be the PieceDigits
// option: a number from 0 to 18, or nothing; refused with why otherwise.
Outcome CheckPieceDigitsOption(const std::string& digits);
inline constexpr int kMaxPieceDigits = 18;
// The character the Delimiter option names: ',' for "", a tab for "\t".
char DelimiterOf(const std::string& delimiter);

// The format Compress asks the pieces to be written in: kGzip for "gz",
// kZstd for "zst", else kNone.
Compression PieceCompressionOf(const std::string& compress);

// A size as task files and the command line give it: bytes, or a number
// with K, M or G (powers of 1024, either letter case); nullopt for
// anything else, a negative number or more than 2^62.
std::optional<int64_t> ParseSizeText(const std::string& text);
// The shortest such text for bytes ("10M" for 10485760).
std::string SizeText(int64_t bytes);

}  // namespace lorvant
