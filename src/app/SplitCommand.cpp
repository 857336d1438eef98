/*
 * Turns the words after "split" into a TFileSplitSession and runs it. ParseSplitCommand first
 * resets every option the command controls, then reads the words in one pass: plain words become
 * names, and options are matched by their spelling. Only after the pass does it check which
 * options conflict and whether a source and a folder were given, because options may come in any
 * order. RunSplitCommand answers help requests, prints a refusal with a usage hint, or runs the
 * session through ExecuteSession. Whether the console outputer shows a progress line and a summary
 * depends on -q and on whether standard error is a terminal.
 */
#include "app/SplitCommand.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "app/ConsoleProgressOutputer.h"
#include "app/FileSplitCmdLineProcessor.h"
#include "base/TextUtil.h"
#include "engine/FileSplitSessionExecutor.h"
#include "engine/FileSplitter.h"
#include "log/Log.h"
#include "os/Env.h"
#include "splittasks/FileSplitSession.h"

namespace lorvant {
namespace {

constexpr char kSynopsis[] =
    "split SOURCE DEST [-l N | -n N] [--header N] [--max-bytes SIZE] [--csv] [--crlf]"
    " [--compress gz|zst] [--prefix TEXT] [--digits N] [--by COLUMN [--delimiter C]] [--clean]"
    " [-q]";

// Digits only, from low to high; no sign, blank or exponent.
bool ParseCount(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // Parsing into an unsigned value makes from_chars refuse a leading sign or blank. A number too
  // big to fit gives an error code and is refused. For example, "12x" stops before its end and is
  // refused, while "007" reads as 7.
  uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end) return false;
  // The bounds are compared as unsigned; every caller passes a low of 0 or more.
  if (n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high)) return false;
  *value = static_cast<int64_t>(n);
  return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

Outcome ParseSplitCommand(const std::vector<std::string>& words, TFileSplitSession* session,
                          bool* quiet) {
  // Every field is reset first, so a session that was filled before does not keep an earlier
  // option.
  if (quiet != nullptr) *quiet = false;
  session->MaxLines = kDefaultSplitLines;
  session->HeaderLines = 0;
  session->MaxBytes = 0;
  session->CsvRecords = false;
  // Each line keeps its own end, as the other tools of the system do.
  session->KeepLineEnds = true;
  session->OwnPiecesOnly = true;
  session->Parts = 0;
  session->Compress.clear();
  session->SplitByColumn.clear();
  session->Delimiter.clear();
  session->PiecePrefix.clear();
  session->PieceDigits = 0;
  std::vector<std::string> names;
  std::string lines_option;  // as given, when it was
  bool options = true;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A name is a word that does not start with '-', a lone "-" (standard input) or any word after
    // "--".
    if (!options || word.size() < 2 || word[0] != '-') {
      names.push_back(word);
      continue;
    }
    if (word == "--") {
      options = false;
      continue;
    }
    // "--name=value" and "-lN" carry their value; "-l" and "--name" take
    // the next word.
    const bool long_name = word.starts_with("--");
    const size_t eq = long_name ? word.find('=') : std::string::npos;
    // For "--lines=5", eq is 7 and the value starts at 8. For "--lines" the value starts at the
    // word's end, so it takes the next word. For "-l5" it starts at 2. A short option's name is
    // always its first two characters, so "-q5" is "-q" with a value.
    const size_t value_at = eq != std::string::npos ? eq + 1 : long_name ? word.size() : 2;
    const std::string name = word.substr(0, long_name ? eq : 2);
    // "--prefix=" counts as having a value, an empty one, which the checks below refuse.
    const bool has_value = value_at < word.size() || eq != std::string::npos;
    if (name == "--csv" || name == "--keep-line-ends" || name == "--crlf" || name == "--clean" ||
        name == "-q" || name == "--quiet") {
      // Flags take no value. Each sets its field, so the last of "--crlf" and "--keep-line-ends"
      // wins.
      if (has_value) {
        return Outcome::Refused(name + " takes no value.");
      }
      if (name == "--csv") session->CsvRecords = true;
      if (name == "--keep-line-ends") session->KeepLineEnds = true;
      if (name == "--crlf") session->KeepLineEnds = false;
      if (name == "--clean") session->OwnPiecesOnly = false;
      if ((name == "-q" || name == "--quiet") && quiet != nullptr) *quiet = true;
      continue;
    }
    if (name != "-l" && name != "--lines" && name != "--header" && name != "--max-bytes" &&
        name != "-n" && name != "--parts" && name != "--compress" && name != "--by" &&
        name != "--delimiter" && name != "--prefix" && name != "--digits") {
      // The whole word is quoted, so "--linez=3" is reported as given.
      return Outcome::Refused("unknown option " + Quoted(word) + ".");
    }
    if (!has_value && i + 1 == words.size()) {
      return Outcome::Refused(name + " needs a value.");
    }
    // The next word is taken as the value even when it starts with '-', so "-l -5" fails as the
    // number "-5".
    const std::string value = has_value ? word.substr(value_at) : words[++i];
    int64_t n = 0;
    if (name == "--by") {
      if (TrimText(value).empty()) {
        return Outcome::Refused(name + " needs a column's name or number.");
      }
      session->SplitByColumn = value;
    } else if (name == "--delimiter") {
      // A tab typed as itself is written as task files spell it.
      session->Delimiter = value == "\t" ? "\\t" : value;
      // The escaped form is what gets checked, so a literal tab passes as "\t".
      if (value.empty() || !CheckDelimiterOption(session->Delimiter)) {
        return Outcome::Refused(
            name + " needs one printable character other than a quote (\\t for a tab), not " +
            Quoted(value) + ".");
      }
    } else if (name == "--prefix") {
      if (value.empty() || !CheckPiecePrefixOption(value)) {
        return Outcome::Refused(
            name + " needs text of at most 200 bytes with no / and no control character, not " +
            Quoted(value) + ".");
      }
      session->PiecePrefix = value;
    } else if (name == "--digits") {
      if (!ParseCount(value, 1, kMaxPieceDigits, &n)) {
        return Outcome::Refused(name + " needs a number of digits from 1 to " +
                                std::to_string(kMaxPieceDigits) + ", not " + Quoted(value) + ".");
      }
      session->PieceDigits = static_cast<int32_t>(n);
    } else if (name == "--compress") {
      if (PieceCompressionOf(value) == Compression::kNone) {
        return Outcome::Refused(name + " needs gz or zst, not " + Quoted(value) + ".");
      }
      session->Compress = value;
    } else if (name == "--max-bytes") {
      const std::optional<int64_t> size = ParseSizeText(value);
      // A size that cannot be parsed becomes 0 and is refused below, just like an explicit 0.
      session->MaxBytes = size.value_or(0);
      if (session->MaxBytes <= 0) {  // 0 would mean no limit at all
        return Outcome::Refused(name + " needs a size such as 500K, 10M or 2G, not " +
                                Quoted(value) + ".");
      }
    } else if (name == "--header") {
      if (!ParseCount(value, 0, std::numeric_limits<int32_t>::max(), &n)) {
        return Outcome::Refused(name + " needs a number of lines from 0 up, not " + Quoted(value) +
                                ".");
      }
      session->HeaderLines = static_cast<int32_t>(n);
    } else if (name == "-n" || name == "--parts") {
      if (!ParseCount(value, 1, TFileSplitter::kMaxParts, &n)) {
        return Outcome::Refused(name + " needs a number of parts from 1 to " +
                                std::to_string(TFileSplitter::kMaxParts) + ", not " +
                                Quoted(value) + ".");
      }
      session->Parts = static_cast<int32_t>(n);
    } else {
      // The spelling used (-l or --lines) is kept for the messages below and marks that a line
      // limit was given.
      lines_option = name;
      // 0 is no limit, as in a task file: with --by, a value's records in
      // one file.
      if (!ParseCount(value, 0, TFileSplitter::kMaxLinesLimit, &n)) {
        return Outcome::Refused(name + " needs a number of lines from 0 (no limit) to " +
                                std::to_string(TFileSplitter::kMaxLinesLimit) + ", not " +
                                Quoted(value) + ".");
      }
      session->MaxLines = static_cast<int32_t>(n);
    }
  }
  if (!session->SplitByColumn.empty()) {
    // A value's file takes all its records unless a limit is given.
    if (lines_option.empty()) session->MaxLines = 0;
    if (session->Parts > 0 || session->MaxBytes > 0 || !session->PiecePrefix.empty() ||
        session->PieceDigits > 0) {
      // Only the first conflict is named, checked in this order: parts, bytes, prefix, digits.
      return Outcome::Refused(std::string("--by cannot be used with ") +
                              (session->Parts > 0      ? "--parts"
                               : session->MaxBytes > 0 ? "--max-bytes"
                               : !session->PiecePrefix.empty()
                                   ? "--prefix: its files are named after the values"
                                   : "--digits: its files are named after the values") +
                              ".");
    }
  } else if (!session->Delimiter.empty()) {
    return Outcome::Refused("--delimiter goes with --by.");
  } else if (!lines_option.empty() && session->MaxLines == 0) {
    return Outcome::Refused(lines_option +
                            " 0 (no limit) goes with --by; numbered files need 1 to " +
                            std::to_string(TFileSplitter::kMaxLinesLimit) + " lines.");
  }
  // Equal parts are sized by the source alone.
  if (session->Parts > 0 && (!lines_option.empty() || session->MaxBytes > 0)) {
    return Outcome::Refused("--parts cannot be used with " +
                            (lines_option.empty() ? std::string("--max-bytes") : lines_option) +
                            ".");
  }
  // Names are checked after the options, so a bad option is reported before a missing source or
  // folder.
  if (names.empty() || names[0].empty()) {
    return Outcome::Refused("split needs a source file and an output folder.");
  }
  if (names.size() < 2 || names[1].empty()) {
    return Outcome::Refused("split needs an output folder after the source file.");
  }
  if (names.size() > 2) {
    return Outcome::Refused("unexpected " + Quoted(names[2]) + " after the output folder.");
  }
  // "-" is standard input; a pipe or FIFO named is read as one too.
  session->SourceFile = names[0] == "-" ? "/dev/stdin" : names[0];
  session->SourceMayBeStream = true;
  // This test looks at the "-" spelling, so only standard input given as "-" is refused here.
  if (names[0] == "-" && session->Parts > 0) {
    return Outcome::Refused("--parts needs the source's size, which standard input does not tell.");
  }
  session->DestFolder = names[1];
  return Outcome();
}

std::string SplitCommandUsage(const std::string& app_name) {
  // The default line count in the text comes from kDefaultSplitLines, so the help matches what the
  // parser sets.
  return "  " + app_name + " " + kSynopsis +
         "\n"
         "    -l, --lines N       at most N lines per file (default " +
         std::to_string(kDefaultSplitLines) +
         ")\n"
         "    -n, --parts N       N files of nearly equal size instead, each line (or\n"
         "                        record) in the file whose share of the bytes it\n"
         "                        starts in\n"
         "    --header N          the first N lines start every file\n"
         "    --max-bytes SIZE    no file over SIZE bytes (K, M, G: powers of 1024),\n"
         "                        whole lines only; with --compress, the bytes\n"
         "                        before compression\n"
         "    --csv               a quoted field's line breaks stay inside its record\n"
         "    --crlf              every line ends in CR LF (each keeps its own end\n"
         "                        otherwise)\n"
         "    --compress gz|zst   each file written compressed (1.csv.gz, 2.csv.gz, ...)\n"
         "    --prefix TEXT       TEXT starts each file's name (TEXT1.csv, ...)\n"
         "    --digits N          numbers padded with zeros to N digits, so the names\n"
         "                        sort in order (001.csv, ...; past 999: 1000.csv)\n"
         "    --by COLUMN         a file per value of COLUMN (its name in the header\n"
         "                        row, or its number from 1; a header named like a\n"
         "                        number is taken as the name): each record goes to\n"
         "                        VALUE.csv, fields read as CSV; with -l N a value\n"
         "                        goes on in VALUE_2.csv, VALUE_3.csv, ...; a record\n"
         "                        without the column fails, blank lines are skipped\n"
         "    --delimiter C       the fields' delimiter for --by (default \",\", \\t: tab)\n"
         "    --clean             empty DEST first, files in its subfolders too;\n"
         "                        without it DEST may hold only files this split\n"
         "                        writes, which are replaced\n"
         "    -q, --quiet         no summary, only failures\n"
         "  SOURCE - reads standard input (a pipe or FIFO named is read the same way),\n"
         "  once, so --parts cannot be used with it. A SOURCE compressed with gzip,\n"
         "  zstd, xz or bzip2 is split as its text; other compressed formats and\n"
         "  archives are refused. The files keep SOURCE's extension without a\n"
         "  compression suffix (orders.csv.gz: 1.csv, ...).\n"
         "  Options also take their value after \"=\" (--lines=N).\n";
}

bool AsksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // A "-h" after "--" is a file name, not a help request.
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

int RunSplitCommand(const std::vector<std::string>& words, const std::string& app_name) {
  // Help is checked before parsing, so "-h" among otherwise bad words still prints the usage and
  // returns 0.
  if (AsksForHelp(words)) {
    std::printf("Usage:\n%s", SplitCommandUsage(app_name).c_str());
    return 0;
  }
  TFileSplitSession session;
  bool quiet = false;
  if (const Outcome parsed = ParseSplitCommand(words, &session, &quiet); !parsed) {
    std::fprintf(stderr, "Lorvant: %s\nUsage: %s %s (see %s --help)\n", parsed.reason().c_str(),
                 app_name.c_str(), kSynopsis, app_name.c_str());
    // A refused command never reaches the executor, so no file is read or written.
    return 1;
  }
  TFileSplitSessionExecutor executor;
  // Quiet turns off both the progress line and the reports, leaving only failures.
  TConsoleProgressOutputer outputer(
      stderr, !quiet && StandardErrorIsTerminal(),
      quiet ? TConsoleProgressOutputer::Shown::kFailures : TConsoleProgressOutputer::Shown::kAll);
  // Errors go to the "cmdline" logger, which the caller in TLorvant::RunCommandLine routes to
  // standard error.
  return ExecuteSession(executor, session, outputer, *TLog::GetLogger("cmdline"));
}

}  // namespace lorvant
