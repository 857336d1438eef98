/*
 * Reads, writes, compares and describes a split task kept in an INI task file under the section
 * "Split", and checks the text of each option. ReadFromFile fills the fields; an option that
 * cannot be used falls back to its default, and the first refusal is collected in OptionsRead.
 * WriteToFile puts all values back in a single WriteStrings call, adding an option key only when
 * the option is set or the file already holds that key. ParseSizeText and SizeText convert sizes
 * in both directions, so a MaxBytes that is written reads back as the same number.
 */
#include "splittasks/FileSplitSession.h"

#include <algorithm>
#include <charconv>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "fs/FileUtil.h"
#include "os/Env.h"
#include "settings/MyIniFile.h"

namespace lorvant {
namespace {

const char kSection[] = "Split";
const char kSourceFile[] = "SourceFile";
const char kDestFolder[] = "DestFolder";
const char kMaxLines[] = "MaxLines";
const char kHeaderLines[] = "HeaderLines";
const char kMaxBytes[] = "MaxBytes";
const char kCsvRecords[] = "CsvRecords";
const char kKeepLineEnds[] = "KeepLineEnds";
const char kParts[] = "Parts";
const char kCompress[] = "Compress";
const char kSplitByColumn[] = "SplitByColumn";
const char kDelimiter[] = "Delimiter";
const char kPiecePrefix[] = "PiecePrefix";
const char kPieceDigits[] = "PieceDigits";
// The limit counts bytes, so a prefix made of multibyte characters reaches it with fewer than 200
// characters.
constexpr size_t kMaxPiecePrefix = 200;

// Keeps the first refusal of the options read, so the run names it.
void KeepFirst(Outcome* first, Outcome next) {
  // The value is replaced only while *first still tests true (not yet refused), so a later outcome
  // never overwrites an earlier refusal.
  if (*first) *first = std::move(next);
}

// A switch that reads as neither on nor off is refused in *read, so the
// run refuses it instead of quietly splitting without it.
bool ReadSwitch(const TMyIniFile& ini, const char* key, Outcome* read) {
  // ReadBool gives nullopt for text it cannot read as a switch; a missing key gives the default,
  // false.
  const std::optional<bool> value = ini.ReadBool(kSection, key, false);
  if (!value) {
    KeepFirst(read, Outcome::Refused(std::string(key) +
                                     " must be 1 or 0 (yes or no, true or false, on or off), "
                                     "not \"" +
                                     ini.ReadString(kSection, key, "") + "\"."));
  }
  // A refused switch counts as off, and the refusal already recorded in *read stops the run.
  return value.value_or(false);
}

// A number that does not read is refused in *read, and counts as 0 (off).
int32_t ReadNumber(const TMyIniFile& ini, const char* key, Outcome* read) {
  // A number that does not read gives nullopt; a missing key gives 0.
  const std::optional<int32_t> value = ini.ReadNumber(kSection, key, 0);
  if (!value) {
    KeepFirst(read, Outcome::Refused(std::string(key) + " must be a whole number, not \"" +
                                     ini.ReadString(kSection, key, "") + "\"."));
  }
  return value.value_or(0);
}

}  // namespace

TFileSplitSession::TFileSplitSession() {
  // The filter is "description|pattern" for the save dialog, and DefaultExt is added to a name
  // typed without an extension.
  FileFilter = "Split File Task (*.sft)|*.sft";
  DefaultExt = "sft";
  SavedTaskList().SubKey = "Software\\Pelmora\\Lorvant\\Tasks";
}

bool TFileSplitSession::SameAs(const TTaskSession& other) const {
  const auto* split = dynamic_cast<const TFileSplitSession*>(&other);
  // Comparing against another kind of task is an error, not a plain false.
  if (split == nullptr) throw EInvalidCast();
  // Every field a task file holds is compared; OwnPiecesOnly, SourceMayBeStream and OptionsRead
  // are not.
  return SourceFile == split->SourceFile && DestFolder == split->DestFolder &&
         MaxLines == split->MaxLines && HeaderLines == split->HeaderLines &&
         MaxBytes == split->MaxBytes && CsvRecords == split->CsvRecords &&
         KeepLineEnds == split->KeepLineEnds && Parts == split->Parts &&
         Compress == split->Compress && SplitByColumn == split->SplitByColumn &&
         Delimiter == split->Delimiter && PiecePrefix == split->PiecePrefix &&
         PieceDigits == split->PieceDigits;
}

void TFileSplitSession::WriteToFile(const std::string& file_name) {
  // One replacement for all three keys: a crash must not leave a task whose
  // source belongs to one version and whose output folder (which a run
  // empties) to another.
  TMyIniFile ini(file_name);
  // SourceFile, DestFolder and MaxLines are always written, even when empty or 0.
  TMyIniFile::IniValues values = {
      {kSourceFile, SourceFile}, {kDestFolder, DestFolder}, {kMaxLines, std::to_string(MaxLines)}};
  // An option at its default is written only over a value the file holds,
  // so a task file without options stays byte for byte what it was.
  const char kAbsent[] = "\x01";
  auto option = [&](const char* key, bool set, const std::string& text) {
    // The key is written when the option is set, or when the file holds it at all, so that an old
    // non-default value is overwritten with the default.
    if (set || ini.ReadString(kSection, key, kAbsent) != kAbsent) values.emplace_back(key, text);
  };
  option(kHeaderLines, HeaderLines != 0, std::to_string(HeaderLines));
  // Written through SizeText so ParseSizeText reads it back exactly; 10485760 is written as "10M".
  option(kMaxBytes, MaxBytes != 0, SizeText(MaxBytes));
  // "0" is only ever written over a key the file already holds, for example to turn off an earlier
  // "1".
  option(kCsvRecords, CsvRecords, CsvRecords ? "1" : "0");
  option(kKeepLineEnds, KeepLineEnds, KeepLineEnds ? "1" : "0");
  option(kParts, Parts != 0, std::to_string(Parts));
  option(kCompress, !Compress.empty(), Compress);
  option(kSplitByColumn, !SplitByColumn.empty(), SplitByColumn);
  option(kDelimiter, !Delimiter.empty(), Delimiter);
  option(kPiecePrefix, !PiecePrefix.empty(), PiecePrefix);
  option(kPieceDigits, PieceDigits != 0, std::to_string(PieceDigits));
  // A single call, so the file never holds a mix of old and new values.
  ini.WriteStrings(kSection, values);
}

void TFileSplitSession::ReadFromFile(const std::string& file_name) {
  // The name is expanded to a full path, so the INI file is found wherever the relative name was
  // given from.
  TMyIniFile ini(ExpandFileName(file_name));
  SourceFile = ini.ReadString(kSection, kSourceFile, "");
  DestFolder = ini.ReadString(kSection, kDestFolder, "");
  // MaxLines takes no part in OptionsRead.
  MaxLines = ini.ReadInteger(kSection, kMaxLines, 0);
  // An option that does not read keeps its default and refuses the run,
  // which names it, instead of quietly splitting without it.
  OptionsRead = Outcome();
  HeaderLines = ReadNumber(ini, kHeaderLines, &OptionsRead);
  Parts = ReadNumber(ini, kParts, &OptionsRead);
  const std::string max_bytes = ini.ReadString(kSection, kMaxBytes, "");
  // An absent or empty MaxBytes means no limit (0). Anything else must parse, or OptionsRead is
  // refused.
  const std::optional<int64_t> size =
      max_bytes.empty() ? std::optional<int64_t>(0) : ParseSizeText(max_bytes);
  if (!size) {
    KeepFirst(&OptionsRead, Outcome::Refused("MaxBytes must be a size such as 500K, 10M or 2G, "
                                             "not \"" +
                                             max_bytes + "\"."));
  }
  MaxBytes = size.value_or(0);
  CsvRecords = ReadSwitch(ini, kCsvRecords, &OptionsRead);
  KeepLineEnds = ReadSwitch(ini, kKeepLineEnds, &OptionsRead);
  const std::string compress = TrimText(ini.ReadString(kSection, kCompress, ""));
  // Either letter case is accepted: " GZ " is stored as "gz".
  const std::string format = LowerAscii(compress);  // either letter case names a format
  // Text that names no format is kept as trimmed, in its own case, so the refusal quotes what the
  // file says; "Zip" stays "Zip".
  Compress = CheckCompressOption(format) ? format : compress;
  KeepFirst(&OptionsRead, CheckCompressOption(Compress));
  // A column's name is taken as written, spaces and all.
  SplitByColumn = ini.ReadString(kSection, kSplitByColumn, "");
  Delimiter = ini.ReadString(kSection, kDelimiter, "");
  KeepFirst(&OptionsRead, CheckDelimiterOption(Delimiter));
  PiecePrefix = ini.ReadString(kSection, kPiecePrefix, "");
  KeepFirst(&OptionsRead, CheckPiecePrefixOption(PiecePrefix));
  const std::string digits = ini.ReadString(kSection, kPieceDigits, "");
  const Outcome digits_read = CheckPieceDigitsOption(digits);
  // stoi runs only after the check has accepted a plain number from 0 to 18, so it cannot throw;
  // empty text gives 0.
  PieceDigits = digits_read && !TrimText(digits).empty() ? std::stoi(TrimText(digits)) : 0;
  KeepFirst(&OptionsRead, digits_read);
}

std::unique_ptr<TTaskSession> TFileSplitSession::NewSession() const {
  return std::make_unique<TFileSplitSession>();
}

std::string TFileSplitSession::GetDescription() const {
  // Lines are separated by CR LF. Only options away from their defaults get a line, so a plain
  // task shows three lines.
  std::string text = "From : " + SourceFile + "\r\nTo : " + DestFolder +
                     "\r\nMax Lines per Split File: " + std::to_string(MaxLines);
  if (HeaderLines != 0) text += "\r\nHeader Lines: " + std::to_string(HeaderLines);
  if (MaxBytes != 0) text += "\r\nMax Bytes per Split File: " + SizeText(MaxBytes);
  if (CsvRecords) text += "\r\nCSV Records";
  if (KeepLineEnds) text += "\r\nKeep Line Ends";
  if (Parts != 0) text += "\r\nEqual Parts: " + std::to_string(Parts);
  if (!Compress.empty()) text += "\r\nCompress Pieces: " + Compress;
  if (!SplitByColumn.empty()) text += "\r\nSplit by Column: " + SplitByColumn;
  if (!Delimiter.empty()) text += "\r\nDelimiter: " + Delimiter;
  if (!PiecePrefix.empty()) text += "\r\nPiece Name Prefix: " + PiecePrefix;
  if (PieceDigits != 0) text += "\r\nPiece Number Digits: " + std::to_string(PieceDigits);
  return text;
}

Outcome CheckPiecePrefixOption(const std::string& prefix) {
  // Bytes from 0x80 up count as neither control nor slash, so UTF-8 names pass.
  const bool control = std::any_of(prefix.begin(), prefix.end(), [](char c) {
    return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
  });
  // A '/' would turn a piece name into a path inside another folder.
  if (prefix.find('/') == std::string::npos && !control && prefix.size() <= kMaxPiecePrefix) {
    return Outcome();
  }
  return Outcome::Refused("PiecePrefix must be at most " + std::to_string(kMaxPiecePrefix) +
                          " bytes with no / and no control character, not \"" + prefix + "\".");
}

Outcome CheckPieceDigitsOption(const std::string& digits) {
  const std::string text = TrimText(digits);
  if (text.empty()) return Outcome();
  int64_t n = -1;
  // from_chars must consume the whole trimmed text, so "4x" or "1e2" is refused, as is a leading
  // '+'. For example, " 6 " is accepted and "19" is refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && end == text.data() + text.size() && n >= 0 && n <= kMaxPieceDigits) {
    return Outcome();
  }
  return Outcome::Refused("PieceDigits must be 0 to " + std::to_string(kMaxPieceDigits) +
                          " (0 for the number as it is), not \"" + digits + "\".");
}

Outcome CheckDelimiterOption(const std::string& delimiter) {
  // "\\t" is the two characters backslash and t, as a task file holds them.
  if (delimiter.empty() || delimiter == "\\t") return Outcome();
  const auto c = static_cast<unsigned char>(delimiter[0]);
  // A quote opens fields and line breaks end records: neither can part
  // fields. Bytes above ASCII would be part of a character, and blanks do
  // not survive a task file.
  if (delimiter.size() == 1 && c > ' ' && c != '"' && c < 0x7F) return Outcome();
  return Outcome::Refused(
      "Delimiter must be one printable character other than a quote (\\t for a tab), not \"" +
      delimiter + "\".");
}

char DelimiterOf(const std::string& delimiter) {
  // Any other text is not checked here: the first byte is taken, and CheckDelimiterOption is what
  // refuses longer text.
  if (delimiter.empty()) return ',';
  if (delimiter == "\\t") return '\t';
  return delimiter[0];
}

Outcome CheckCompressOption(const std::string& compress) {
  // PieceCompressionOf matches exactly, so "GZ" is refused here; ReadFromFile lowercases the text
  // first.
  if (compress.empty() || PieceCompressionOf(compress) != Compression::kNone) return Outcome();
  return Outcome::Refused(
      "Compress must be gz or zst (or nothing, for pieces as they are), not \"" + compress + "\".");
}

Compression PieceCompressionOf(const std::string& compress) {
  // The match is exact and case-sensitive; the empty string and unknown text both give kNone.
  if (compress == "gz") return Compression::kGzip;
  if (compress == "zst") return Compression::kZstd;
  return Compression::kNone;
}

std::optional<int64_t> ParseSizeText(const std::string& text) {
  const std::string t = TrimText(text);
  size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  // At most 19 digits always fit in unsigned long long, so stoull below cannot overflow.
  if (digits == 0 || digits > 19) return std::nullopt;
  int shift = 0;
  if (digits < t.size()) {
    // Only one suffix letter may follow the digits; "10MB" or "1 K" is refused.
    if (digits + 1 != t.size()) return std::nullopt;
    switch (t[digits]) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  }
  const unsigned long long n = std::stoull(t.substr(0, digits));
  // Limits the result to 2^62 bytes. With G (shift 30), n may be at most 2^32, and 2^32 << 30 is
  // exactly 2^62.
  if (n > (1ULL << (62 - shift))) return std::nullopt;
  // For example, "10M" gives n = 10 and shift = 20, so the result is 10485760.
  return static_cast<int64_t>(n << shift);
}

std::string SizeText(int64_t bytes) {
  // Trying the largest unit first gives "1G" rather than "1024M" for 2^30.
  for (const auto& [shift, suffix] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}}) {
    // Only an exact multiple takes a suffix: 3072 gives "3K", while 1536 stays "1536". Zero and
    // negatives are written as plain numbers.
    if (bytes > 0 && bytes % (int64_t{1} << shift) == 0) {
      return std::to_string(bytes >> shift) + suffix;
    }
  }
  return std::to_string(bytes);
}

}  // namespace lorvant
