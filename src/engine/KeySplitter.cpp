// The file per key value: its options and source, the loop over records,
// and the table of values with their buffers, forgotten and trimmed by use.
#include "engine/KeySplitter.h"

#include <algorithm>
#include <array>

#include "base/RunMode.h"
#include "engine/KeyColumn.h"
#include "engine/PieceNames.h"
#include "engine/RecentTask.h"
#include "engine/SourceChange.h"
#include "fs/OutputFolder.h"
#include "os/OpenFileLimit.h"
#include "splittasks/FileSplitSession.h"
#include "textio/BlockTextReader.h"
#include "textio/HeaderRecords.h"

namespace lorvant {
namespace {

constexpr int32_t kMaxLinesLimit = 1000000000;
constexpr int32_t kMaxHeaderLines = 1000000;

}  // namespace

TKeySplitter::TKeySplitter() = default;
TKeySplitter::~TKeySplitter() = default;

TFileSplitSession& TKeySplitter::SplitSession() const {
  auto* session = dynamic_cast<TFileSplitSession*>(Session);
  if (session == nullptr) throw EInvalidCast();
  return *session;
}

void TKeySplitter::CheckOptions(const TFileSplitSession& session) const {
  // First: an option that did not read stands at its default below.
  session.OptionsRead.OrThrow();
  if (session.Parts != 0) {
    throw Exception("A file per key value cannot be combined with equal parts.");
  }
  if (session.MaxBytes != 0) {
    throw Exception("A file per key value cannot be combined with max bytes per split file.");
  }
  if (!session.PiecePrefix.empty() || session.PieceDigits != 0) {
    throw Exception(
        "A file per key value is named after its value: a piece name prefix and number digits "
        "are for numbered pieces.");
  }
  if (session.MaxLines < 0 || session.MaxLines > kMaxLinesLimit) {
    throw Exception("Max lines per split file must be from 0 (no limit) to " +
                    std::to_string(kMaxLinesLimit) + " with a key column, not " +
                    std::to_string(session.MaxLines) + ".");
  }
  if (session.HeaderLines < 0 || session.HeaderLines > kMaxHeaderLines) {
    throw Exception("Header lines must be from 0 to " + std::to_string(kMaxHeaderLines) + ", not " +
                    std::to_string(session.HeaderLines) + ".");
  }
  CheckCompressOption(session.Compress).OrThrow();
  CheckDelimiterOption(session.Delimiter).OrThrow();
  if (TrimText(session.DestFolder).empty()) throw Exception("The output folder is not set.");
}

void TKeySplitter::Prepare() {
  TFileSplitSession& session = SplitSession();
  CheckOptions(session);
  index_.Clear();
  values_.clear();
  use_clock_ = 0;
  open_.clear();
  torn_.clear();
  value_bytes_ = buffered_bytes_ = 0;
  has_line_ = false;
  record_index_ = extra_lines_ = blank_lines_ = written_ = file_count_ = renamed_ = 0;
  empty_source_ = false;
  max_lines_ = session.MaxLines;
  keep_ends_ = session.KeepLineEnds;
  codec_ = PieceCompressionOf(session.Compress);
  delimiter_ = DelimiterOf(session.Delimiter);
  // Files kept open save opening them again for every write-out, the most
  // a split by a key with many values costs.
  file_limit_ = std::make_unique<TOpenFileLimit>(
      static_cast<int64_t>(std::min(OpenPiecesLimit, kOpenPieces) + kReservedFiles));
  const size_t allowed = static_cast<size_t>(
      std::max<int64_t>(16, file_limit_->Limit() - static_cast<int64_t>(kReservedFiles)));
  open_limit_ = std::max<size_t>(
      1, std::min({OpenPiecesLimit, allowed,
                   codec_ == Compression::kNone ? kOpenPieces : kOpenCompressedPieces}));
  std::string dest = session.DestFolder;
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  // Held open from here on: the folder checked is the folder emptied and
  // written, whatever its path comes to name meanwhile.
  output_folder_ = std::make_unique<TOutputFolder>(dest);
  if (IsWindowedRun()) RecordRecentTask(session);
  OpenSource(session.SourceFile, session.SourceMayBeStream);
  ReadHeader(session.HeaderLines);
  Status().SourceSize = source_info_.size;
  has_line_ = reader_->ReadLine();
  // A source without a line has no header row to find a column in either.
  empty_source_ = !has_line_ && header_lines_ == 0;
  if (!empty_source_) {
    column_ = FindColumn(session.SplitByColumn);
    if (header_lines_ == 0 && has_line_) {
      CheckColumnReach(*reader_, column_, delimiter_, source_name_);
    }
  }
  // A stop asked for before this point leaves the folder untouched.
  if (Stopped) {
    has_line_ = false;
    return;
  }
  // Emptied before the first piece: a value's files are found again by
  // their names, so none may be left from before.
  if (session.OwnPiecesOnly) {
    output_folder_->KeepAllButPieces(
        [ext = ext_](const std::string& name) { return IsKeyPieceName(name, ext); }, kCleanHint);
  }
  output_folder_->Prepare({source_info_}, &Stopped);
  name_max_ = output_folder_->NameMax();
  if (Stopped) has_line_ = false;
}

void TKeySplitter::OpenSource(const std::string& name, bool streams) {
  source_name_ = name;
  reader_ = std::make_unique<TBlockTextReader>();
  reader_->Open(name, streams);
  RequireByteText(*reader_, name);
  source_info_ = reader_->OpenFileInfo();
  ext_ = PieceExt(name, codec_);
  prefix_ = reader_->Bom();
}

void TKeySplitter::ReadHeader(int32_t records) {
  header_records_ = records;
  THeaderRecords first = ReadHeaderRecords(*reader_, std::min(records, 1), true, keep_ends_,
                                           line_end_, kMaxHeaderBytes, delimiter_);
  THeaderRecords rest =
      ReadHeaderRecords(*reader_, std::max(records - 1, 0), true, keep_ends_, line_end_,
                        kMaxHeaderBytes - first.bytes.size(), delimiter_);
  header_lines_ = first.lines + rest.lines;
  prefix_ += first.bytes + rest.bytes;
  // The first header record names the columns.
  held_ = first.lines > 0 ? WithoutLineEnd(std::move(first.bytes), line_end_, keep_ends_) : "";
}

int64_t TKeySplitter::FindColumn(const std::string& column) const {
  const bool has_header = header_lines_ > 0;
  return KeyColumnIndex(column, has_header,
                        has_header ? CsvFieldsOf(held_, delimiter_) : std::vector<std::string>(),
                        source_name_);
}

void TKeySplitter::CountTotal() { Status().Total = -1; }

void TKeySplitter::RunLoop() {
  while (HasNext() && !ShouldStop()) {
    for (int64_t n = 0; n < kRunRecords && has_line_; ++n) {
      ConvertOneRecord();
      Next();
    }
    Status().SourceRead = reader_->StoredPosition();
    DoAfterConvertSome();
  }
  AfterLoop();
}

void TKeySplitter::Next() {
  has_line_ = reader_->ReadLine();
  ++record_index_;
}

void TKeySplitter::ConvertOneRecord() {
  try {
    WriteRecord();
  } catch (const EReadError&) {
    throw;  // the source cannot be read: the run cannot go on
  } catch (const Exception& e) {
    FailRecord(record_index_, e);
  }
}

void TKeySplitter::FailRecord(int64_t index, const Exception& error) {
  ++Status().ErrorCount;
  RecordError("Serial: " + std::to_string(index + 1), error);
}

void TKeySplitter::WriteRecord() {
  const int64_t first_line = record_index_ + 1 + header_lines_ + extra_lines_;
  // A blank line is no record, as CSV readers read it.
  if (reader_->LineComplete() && reader_->CurrentBytes().empty()) {
    ++blank_lines_;
    return;
  }
  TCsvFieldReader field(column_, delimiter_);
  held_.clear();
  ValueEntry* to = nullptr;
  std::string error;  // why the record cannot be taken; it is read to its end all the same
  auto take_target = [&] {
    to = &Target(field.Value());
    Put(*to, held_);
    held_.clear();
  };
  auto put = [&](std::string_view bytes) {
    if (to != nullptr) {
      Put(*to, bytes);
    } else if (error.empty()) {
      if (held_.size() + bytes.size() > kMaxKeyPrefix) {
        error = "The record on line " + std::to_string(first_line) + " holds more than " +
                std::to_string(kMaxKeyPrefix >> 20) + " MiB before the end of its key column.";
        held_.clear();
        held_.shrink_to_fit();
      } else {
        held_.append(bytes);
      }
    }
  };
  bool open_quote = false;
  while (true) {
    while (true) {  // a long line comes in parts
      const std::string_view part = reader_->CurrentBytes();
      field.Feed(part);
      put(part);
      if (to == nullptr && error.empty() && field.HasValue()) take_target();
      if (reader_->LineComplete()) break;
      reader_->ReadMore();
    }
    if (!field.InQuotes()) break;
    // The file ends inside a quoted field, with or without a last line end.
    if (reader_->LineEndSize() == 0) {
      open_quote = true;
      break;
    }
    // The line break is data of a quoted field: the record goes on.
    field.Feed(reader_->LineEndBytes());
    put(reader_->LineEndBytes());
    if (!reader_->ReadLine()) {
      open_quote = true;
      break;
    }
    ++extra_lines_;
  }
  const int64_t fields = field.Fields();
  field.EndRecord();
  if (to == nullptr && error.empty()) {
    if (!field.HasValue()) {
      // Filed as an empty value it would be lost among the records that
      // have one.
      throw Exception("The record on line " + std::to_string(first_line) + " has " +
                      std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                      ", no column " + std::to_string(column_ + 1) + " to take its key from.");
    }
    take_target();
  }
  if (to != nullptr && !open_quote) {
    Put(*to, keep_ends_ ? reader_->LineEndBytes() : std::string_view(line_end_));
  }
  if (to != nullptr) {
    Value& value = to->second;
    value.partial = 0;
    if (value.error.empty()) {
      ++value.buffered;
      ++value.records;
    } else {
      // Writing failed on the way: what is left of the record was dropped.
      error = std::move(value.error);
      value.error.clear();
    }
  }
  if (open_quote) {
    ++Status().ErrorCount;
    RecordError("Serial: " + std::to_string(record_index_ + 1),
                Exception("A quoted field opened in the record on line " +
                          std::to_string(first_line) + " is not closed at the end of the file."));
  }
  if (!error.empty()) throw Exception(error);
}

TKeySplitter::ValueEntry& TKeySplitter::Target(const std::string& value) {
  ValueEntry& entry = Find(value);
  Value& v = entry.second;
  const bool torn = v.piece > 0 && IsTorn(value, v.piece);
  if (v.piece == 0 || (max_lines_ > 0 && (v.records >= max_lines_ || torn))) {
    // The full piece gets what was gathered for it, and is done; so is a
    // torn one, where pieces are numbered.
    if (!v.buffer.empty()) WriteOut(entry);
    if (v.is_open) CloseFile(entry);
    ++v.piece;
    v.records = 0;
    v.exists = false;
    v.made = FileInfo();
  }
  v.error.clear();
  v.partial = 0;
  if (torn && max_lines_ == 0) {
    bool changed = false;
    v.error = "Cannot write to file \"" + output_folder_->Path() + "/" +
              PieceName(value, v.piece, &changed) +
              "\". A failed write left part of a record at its end, which could not be taken out.";
  }
  return entry;
}

void TKeySplitter::Put(ValueEntry& entry, std::string_view bytes) {
  Value& v = entry.second;
  if (!v.error.empty() || bytes.empty()) return;
  if (v.buffer.size() + bytes.size() > kValueBuffer) {
    if (bytes.size() >= kValueBuffer) {
      // A long record goes straight on after what was gathered.
      v.partial += static_cast<int64_t>(bytes.size());
      WriteOut(entry, bytes);
      return;
    }
    WriteOut(entry);
    if (!v.error.empty()) return;
  }
  v.partial += static_cast<int64_t>(bytes.size());
  // The budget counts what the buffers hold in memory, not their bytes.
  const size_t before = HeldBytes(v.buffer);
  const size_t needed = v.buffer.size() + bytes.size();
  if (needed > v.buffer.capacity()) {
    // Grown by a quarter, not doubled: the budget then holds more records
    // and fewer bytes of room nobody fills.
    v.buffer.reserve(std::max(needed, v.buffer.capacity() + v.buffer.capacity() / 4));
  }
  v.buffer.append(bytes);
  buffered_bytes_ += HeldBytes(v.buffer) - before;
  if (buffered_bytes_ > BufferBudget) TrimBuffers(&entry);
}

void TKeySplitter::TrimBuffers(const ValueEntry* filling) {
  const size_t target = BufferBudget / 4 * 3;
  if (buffered_bytes_ <= target) return;
  const size_t cutoff = FullestCutoff(buffered_bytes_ - target);
  for (ValueEntry& entry : values_) {
    if (&entry != filling && !entry.second.buffer.empty() &&
        HeldBytes(entry.second.buffer) >= cutoff) {
      WriteOut(entry);
    }
  }
}

size_t TKeySplitter::FullestCutoff(size_t excess) const {
  constexpr size_t kBands = 64;
  size_t fullest = 0;
  for (const ValueEntry& entry : values_) {
    fullest = std::max(fullest, HeldBytes(entry.second.buffer));
  }
  const size_t width = fullest / kBands + 1;
  std::array<size_t, kBands> held{};
  for (const ValueEntry& entry : values_) {
    const size_t bytes = HeldBytes(entry.second.buffer);
    held[bytes / width] += bytes;
  }
  size_t sum = 0;
  for (size_t band = kBands; band-- > 0;) {
    sum += held[band];
    if (sum >= excess) return std::max<size_t>(1, band * width);
  }
  return 1;
}

template <typename Weight>
uint64_t TKeySplitter::UseCutoff(Weight weight, size_t excess) const {
  // Found afresh only when asked, seldom: an order kept up to date would
  // be touched by every record.
  constexpr uint64_t kBands = 64;
  uint64_t oldest = use_clock_;
  for (const ValueEntry& entry : values_) {
    if (weight(entry) > 0) oldest = std::min(oldest, entry.second.last_used);
  }
  const uint64_t width = (use_clock_ - oldest) / kBands + 1;
  std::array<size_t, kBands> weights{};
  for (const ValueEntry& entry : values_) {
    weights[(std::max(entry.second.last_used, oldest) - oldest) / width] += weight(entry);
  }
  size_t sum = 0;
  for (uint64_t band = 0; band < kBands; ++band) {
    sum += weights[band];
    if (sum >= excess) return oldest + (band + 1) * width - 1;
  }
  return use_clock_;
}

TKeySplitter::ValueEntry& TKeySplitter::Find(const std::string& value) {
  if (ValueEntry* held = index_.Find(value)) {
    held->second.last_used = ++use_clock_;
    return *held;
  }
  Value state = Recover(value);
  ValueEntry* entry = &*values_.emplace(value, state).first;
  index_.Insert(entry);
  entry->second.last_used = ++use_clock_;
  value_bytes_ += value.size();
  if (values_.size() > KnownValuesLimit || value_bytes_ > kKnownValueBytes) {
    // The least used go, a quarter at a time so the order is looked up
    // seldom; never the one at hand.
    const size_t keep_values = std::max<size_t>(1, KnownValuesLimit / 4 * 3);
    const size_t keep_bytes = kKnownValueBytes / 4 * 3;
    uint64_t cutoff = 0;
    if (values_.size() > keep_values) {
      cutoff = UseCutoff([](const ValueEntry&) { return size_t{1}; }, values_.size() - keep_values);
    }
    if (value_bytes_ > keep_bytes) {
      cutoff = std::max(cutoff, UseCutoff([](const ValueEntry& e) { return e.first.size(); },
                                          value_bytes_ - keep_bytes));
    }
    for (auto it = values_.begin(); it != values_.end();) {
      ValueEntry* old = &*it++;  // on before the entry goes
      if (old != entry && old->second.last_used <= cutoff) Forget(old);
    }
  }
  return *entry;
}

void TKeySplitter::Forget(ValueEntry* entry) {
  if (!entry->second.buffer.empty()) WriteOut(*entry);
  if (entry->second.is_open) CloseFile(*entry);
  value_bytes_ -= entry->first.size();
  index_.Erase(entry->first);
  values_.erase(values_.find(entry->first));
}

void TKeySplitter::AfterLoop() {
  for (ValueEntry& entry : values_) {
    if (!entry.second.buffer.empty()) WriteOut(entry);
  }
  while (!open_.empty()) CloseFile(*open_.front().value);
  Status().Done = written_;
  if (renamed_ > 0) {
    Status().Message = std::to_string(renamed_) +
                       (renamed_ == 1 ? " key value was" : " key values were") +
                       " given another file name; the log lists each with its file.";
    Status().NotifyMessage();
  }
  if (blank_lines_ > 0) {
    Status().Message = std::to_string(blank_lines_) +
                       (blank_lines_ == 1 ? " blank line was" : " blank lines were") +
                       " skipped: they hold no record.";
    Status().NotifyMessage();
  }
  if (empty_source_) {
    Status().Message = "\"" + source_name_ + "\" is empty: there is nothing to split.";
    Status().NotifyMessage();
  }
  if (!has_line_ && !Stopped) Status().Total = record_index_ - blank_lines_;
  if (const std::string changed =
          SourceChangeText(source_name_, source_info_, reader_->SharedFile()->Info());
      !changed.empty()) {
    ++Status().ErrorCount;
    RecordError("Source", Exception(changed));
  }
}

void TKeySplitter::Close() {
  // The run ended by an exception: keep what was gathered, quietly.
  for (ValueEntry& entry : values_) {
    try {
      if (!entry.second.buffer.empty()) WriteOut(entry);
    } catch (const Exception&) {
    }
  }
  for (OpenFile& open : open_) {
    try {
      open.file->Close();
    } catch (const Exception&) {
    }
  }
  open_.clear();
  index_.Clear();
  values_.clear();
  held_.clear();
  held_.shrink_to_fit();
  if (reader_) reader_->Close();
  reader_.reset();
  output_folder_.reset();
  file_limit_.reset();
}

}  // namespace lorvant
