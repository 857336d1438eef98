// The file per key value's files: a value's buffered records written out
// to its piece, opened again or anew as its count says, cut back to whole
// records when a write fails, and found again for a value forgotten.
#include "engine/KeySplitter.h"

#include <algorithm>

#include "engine/KeyFileNames.h"
#include "fs/OutputFolder.h"
#include "textio/BlockTextReader.h"
#include "textio/CompressingFile.h"

namespace lorvant {
namespace {

// A failed write as the log tells it, with the records it took.
Exception NotWritten(int64_t records, const Exception& error) {
  if (records == 0) return Exception(error.Message());
  return Exception(std::to_string(records) + (records == 1 ? " record was" : " records were") +
                   " not written. " + error.Message());
}

}  // namespace

bool TKeySplitter::IsTorn(const std::string& value, int64_t piece) const {
  if (torn_.empty()) return false;
  bool changed = false;
  return torn_.count(PieceName(value, piece, &changed)) != 0;
}

void TKeySplitter::WriteOut(ValueEntry& entry, std::string_view more) {
  Value& v = entry.second;
  const int64_t records = v.buffered;
  try {
    bool prefix_due = false;
    WritableFile& file = OpenPiece(entry, &prefix_due);
    size_t prefix = 0;
    if (prefix_due) {
      // The mark and header go in one write with the first records.
      staging_.assign(prefix_).append(v.buffer);
      file.Append(staging_.data(), staging_.size());
      prefix = prefix_.size();
    } else if (!v.buffer.empty()) {
      file.Append(v.buffer.data(), v.buffer.size());
    }
    if (!more.empty()) file.Append(more.data(), more.size());
    written_ += records;
    if (codec_ != Compression::kNone) {
      v.since_whole += records;
    } else {
      v.size += static_cast<int64_t>(prefix + v.buffer.size() + more.size());
      v.whole = v.size - v.partial;
    }
  } catch (const Exception& e) {
    // The value's next record tries again, in a file opened afresh.
    const int64_t lost = records + (v.is_open ? DropPiece(entry) : 0);
    v.error = e.Message();
    if (lost > 0) {
      Status().ErrorCount += lost;
      RecordError("Key value: " + KeyValueForLog(entry.first), NotWritten(lost, e));
    }
  }
  // Let go: most values wait long for their next record.
  buffered_bytes_ -= HeldBytes(v.buffer);
  std::string().swap(v.buffer);
  v.buffered = 0;
}

WritableFile& TKeySplitter::OpenPiece(ValueEntry& entry, bool* prefix_due) {
  Value& v = entry.second;
  if (v.is_open) {
    open_.splice(open_.begin(), open_, v.open);
    return *v.open->file;
  }
  bool changed = false;
  const std::string name = PieceName(entry.first, v.piece, &changed);
  const std::string display = output_folder_->Path() + "/" + name;
  const bool fresh = !v.exists;
  std::unique_ptr<WritableFile> made;
  if (fresh) {
    made = output_folder_->CreatePiece(name, display, source_info_);
    v.exists = true;
    v.made = made->Info();
    v.size = 0;
    ++file_count_;
    if (changed && v.piece == 1) {
      ++renamed_;
      Status().Message =
          "Key value \"" + KeyValueForLog(entry.first) + "\" is in \"" + name + "\".";
      Status().NotifyMessage();
    }
  } else {
    FileInfo opened;
    made = output_folder_->AppendToPiece(name, display, v.made, &opened);
    v.size = opened.size;
  }
  v.whole = v.size;
  v.since_whole = 0;
  std::shared_ptr<WritableFile> file;
  if (codec_ == Compression::kNone) {
    file = std::move(made);
  } else {
    // Added to as another gzip member or zstd frame, which the tools read
    // as one text.
    file = std::make_shared<TCompressingFile>(std::move(made), codec_, display);
  }
  while (open_.size() >= open_limit_) CloseFile(*open_.back().value);
  open_.push_front(OpenFile{&entry, std::move(file)});
  v.open = open_.begin();
  v.is_open = true;
  // Every piece starts with the mark and header, also one a failed write
  // cut back to nothing: a plain one in its first write, which then holds
  // them whole or is cut back to nothing again.
  if (v.size == 0 && !prefix_.empty()) {
    if (codec_ == Compression::kNone) {
      *prefix_due = true;
    } else {
      v.open->file->Append(prefix_.data(), prefix_.size());
    }
  }
  return *v.open->file;
}

void TKeySplitter::CloseFile(ValueEntry& entry) {
  Value& v = entry.second;
  try {
    v.open->file->Close();
  } catch (const Exception& e) {
    if (codec_ == Compression::kNone) {
      ++Status().ErrorCount;
      RecordError("Key value: " + KeyValueForLog(entry.first), e);
    } else {
      // A stream that was not ended is no stream the tools read.
      const int64_t lost = DropPiece(entry);
      Status().ErrorCount += lost;
      RecordError("Key value: " + KeyValueForLog(entry.first), NotWritten(lost, e));
      return;
    }
  }
  open_.erase(v.open);
  v.is_open = false;
}

int64_t TKeySplitter::DropPiece(ValueEntry& entry) {
  Value& v = entry.second;
  // No record is left cut short at the piece's end, where the value's next
  // record would run on from it.
  if (!v.open->file->CutBack(v.whole)) {
    bool changed = false;
    torn_.insert(PieceName(entry.first, v.piece, &changed));
  }
  open_.erase(v.open);
  v.is_open = false;
  const int64_t undone = v.since_whole;
  v.since_whole = 0;
  written_ -= undone;
  return undone;
}

TKeySplitter::Value TKeySplitter::Recover(const std::string& value) {
  Value state;
  // Only values already forgotten have files: the folder was emptied first.
  if (file_count_ == 0) return state;
  bool changed = false;
  auto exists = [&](int64_t piece) {
    const FileInfo info = output_folder_->StatEntry(PieceName(value, piece, &changed));
    return info.exists && !info.is_dir;
  };
  if (!exists(1)) return state;
  state.exists = true;
  state.piece = 1;
  if (max_lines_ == 0) return state;  // one piece, never full
  // Its latest piece: the last of an unbroken row from 1.
  int64_t low = 1, high = 2;
  while (exists(high)) {
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    const int64_t mid = low + (high - low) / 2;
    (exists(mid) ? low : high) = mid;
  }
  state.piece = low;
  if (!IsTorn(value, low)) state.records = CountRecords(PieceName(value, low, &changed));
  return state;
}

int64_t TKeySplitter::CountRecords(const std::string& name) try {
  // A value's piece is counted each time its value is found again: a small
  // block, since most are far smaller than the source's.
  TBlockTextReader reader(64 << 10);
  reader.Open(output_folder_->Path() + "/" + name);
  TCsvFieldReader field(-1, delimiter_);
  int64_t records = 0;
  while (reader.ReadLine()) {
    while (true) {
      field.Feed(reader.CurrentBytes());
      if (reader.LineComplete()) break;
      reader.ReadMore();
    }
    if (field.InQuotes() && reader.LineEndSize() != 0) {
      field.Feed(reader.LineEndBytes());
      continue;
    }
    ++records;
    field.Reset();
  }
  return std::max<int64_t>(0, records - header_records_);
} catch (const EReadError& e) {
  // A piece, not the source: only the record at hand fails.
  throw Exception(e.Message());
}

std::string TKeySplitter::PieceName(const std::string& value, int64_t piece, bool* changed) const {
  return KeyFileName(value, piece, max_lines_ > 0, ext_, name_max_, changed);
}

}  // namespace lorvant
