// The numbered split's loop: records converted from the source's buffer
// into the piece's, and ranges the kernel copies from source to piece.
#include "engine/FileSplitter.h"

#include <algorithm>
#include <cstring>

#include "engine/PieceCreator.h"
#include "fs/OutputFolder.h"
#include "log/Log.h"
#include "splittasks/FileSplitSession.h"
#include "textio/BlockTextReader.h"

namespace lorvant {

TFileSplitter::TFileSplitter() = default;
TFileSplitter::~TFileSplitter() = default;

TFileSplitSession& TFileSplitter::SplitSession() const {
  auto* session = dynamic_cast<TFileSplitSession*>(Session);
  if (session == nullptr) throw EInvalidCast();
  return *session;
}

void TFileSplitter::RunLoop() {
  while (HasNext() && !ShouldStop()) {
    ConvertOneRecord();
    bool more = true;
    for (int64_t n = 1; n < kRunLines && run_.lines_left_in_file > 0; ++n) {
      ConvertFollowingLines();
      // The record after this one must lie in this piece and within a
      // known total.
      if (run_.lines_left_in_file == 0 || RecordsLeft() <= 0) break;
      Next();
      if (!(more = HasNext())) break;
      ConvertOneRecord();
    }
    // Another program waits to change the source: the copies made so far
    // end first, and the lines from here on go out as the scan reads them.
    if (run_.held && source_->HoldWanted()) ReleaseSource();
    Status().SourceRead = reader_->StoredPosition();
    DoAfterConvertSome();
    if (more) Next();
  }
  AfterLoop();
}

int64_t TFileSplitter::RecordsLeft() {
  const int64_t left = run_.lines_left_in_file;
  if (IsTotalUnknown()) return left;
  return std::min(left, Status().Total - (run_.LineIndex + 1));
}

void TFileSplitter::ConvertFollowingLines() {
  if (!output_ || !run_.bulk) return;
  int64_t limit = RecordsLeft();
  // Bytes the piece still takes; the bulk paths stop before a line that
  // would pass them, and that line then ends the piece.
  auto room = [this] {
    // A part takes no line that starts past its share: lines grow on the
    // way out, never shrink, so what fits in the share's bytes left starts
    // within it. The line across its end goes the line-by-line way.
    if (run_.parts > 0) return std::max<int64_t>(0, PartEnd() - reader_->Position());
    return run_.max_bytes > 0 ? std::max<int64_t>(0, run_.max_bytes - run_.piece_bytes) : INT64_MAX;
  };
  if (run_.copying) {
    int64_t offset = 0, size = 0;
    const int64_t n = reader_->SkipCrLfLines(limit, &offset, &size, room(), run_.keep_ends);
    if (n == 0) return;
    run_.LineIndex += n;
    run_.last_line_in_file = run_.LineIndex;
    run_.lines_left_in_file -= n;
    run_.piece_bytes += size;
    AddToRange(offset, size);
    run_.piece_whole = run_.piece_bytes;
  } else {
    while (limit > 0) {
      if (!buffer_.data) buffer_ = writer_->TakeBuffer();
      if (buffer_.size == 0) buffer_.first_line = run_.LineIndex + 1;
      char* to = buffer_.data.get() + buffer_.size;
      const size_t space = buffer_.capacity - buffer_.size;
      const size_t cap = static_cast<size_t>(std::min<int64_t>(space, room()));
      size_t written = 0;
      bool full = false;
      int64_t n = 0;
      if (!run_.keep_ends) n = reader_->CopyLfLines(limit, to, cap, &written, &full);
      if (n == 0 && !full)
        n = reader_->CopyCrLfLines(limit, to, cap, &written, &full, run_.keep_ends);
      if (n > 0) {
        buffer_.size += written;
        run_.piece_bytes += static_cast<int64_t>(written);
        run_.LineIndex += n;
        run_.last_line_in_file = run_.LineIndex;
        run_.lines_left_in_file -= n;
        limit -= n;
        buffer_.lines = run_.LineIndex - buffer_.first_line + 1;
        run_.piece_whole = run_.piece_bytes;
        continue;  // lines of the other kind may follow
      }
      // A line longer than a whole buffer goes the line-by-line way, as
      // does one the piece has no room for (it starts the next piece).
      if (!full || buffer_.size == 0 || cap < space) break;
      HandOff();
    }
  }
  if (run_.lines_left_in_file == 0) CloseOutput();
}

void TFileSplitter::Next() {
  run_.has_line = reader_->ReadLine();
  ++run_.LineIndex;
}

void TFileSplitter::ConvertOneRecord() {
  try {
    WriteLine();
  } catch (const EReadError&) {
    throw;  // the source cannot be read: the run cannot go on
  } catch (const Exception& e) {
    FailLine(run_.LineIndex, e);
  }
}

void TFileSplitter::FailLine(int64_t index, const Exception& error) {
  ++Status().ErrorCount;
  RecordError("Serial: " + std::to_string(index + 1), error);
}

CsvState TFileSplitter::CsvAfter(std::string_view bytes, CsvState state) const {
  return ScanCsv(bytes, reader_->Layout().unit, state);
}

void TFileSplitter::FitRecord(int64_t size) {
  if (run_.max_bytes == 0 || run_.lines_left_in_file == 0 || !run_.piece_has_record) return;
  if (size >= 0 && run_.piece_bytes + size <= run_.max_bytes) return;
  CloseOutput();
  run_.lines_left_in_file = 0;  // the record opens the next piece
}

int64_t TFileSplitter::RecordSizeAhead() const {
  if (!reader_->LineComplete()) return -1;
  const std::string_view line = reader_->CurrentBytes();
  const size_t own_end = reader_->LineEndSize();
  const int64_t end = static_cast<int64_t>(run_.keep_ends ? own_end : run_.line_end.size());
  if (!run_.csv || !CsvRecordGoesOn(CsvAfter(line, CsvState::kFieldStart)) || own_end == 0) {
    return static_cast<int64_t>(line.size()) + end;
  }
  size_t last_end = 0;
  const int64_t rest = reader_->PeekRecordRest(&last_end);
  if (rest < 0) return -1;
  return static_cast<int64_t>(line.size() + own_end) + rest +
         static_cast<int64_t>(run_.keep_ends ? last_end : run_.line_end.size());
}

int64_t TFileSplitter::PartOf(int64_t offset) const {
  const int64_t share = std::max<int64_t>(0, offset - run_.part_start) / run_.part_size;
  return std::min(run_.parts, share + 1);
}

int64_t TFileSplitter::PartEnd() const {
  if (run_.FileCount >= run_.parts) return INT64_MAX;
  return run_.part_start + run_.FileCount * run_.part_size;
}

void TFileSplitter::EnterPart(int64_t part) {
  while (run_.FileCount < part) {
    CloseOutput();
    OpenNextFile();
    // Empty until a record comes: it holds none of the lines so far.
    run_.last_line_in_file = run_.LineIndex - 1;
  }
}

void TFileSplitter::WriteLine() {
  if (run_.parts > 0) EnterPart(PartOf(reader_->CurrentOffset()));
  if (run_.max_bytes > 0) FitRecord(RecordSizeAhead());
  if (run_.lines_left_in_file == 0) OpenNextFile();
  --run_.lines_left_in_file;
  run_.last_line_in_file = run_.LineIndex;
  // The file could not be made: its lines have nowhere to go.
  if (!output_) throw Exception(run_.file_error);
  const bool copying = run_.copying;
  CsvState state = CsvState::kFieldStart;
  run_.piece_bytes += PutLineBytes(copying, &state);
  // A CSV record goes on past this line when it ends inside a quoted field.
  if (run_.csv && CsvRecordGoesOn(state) && reader_->LineEndSize() != 0) {
    WriteRestOfRecord(copying);
  } else {
    run_.piece_bytes += PutLine(copying, run_.keep_ends);
  }
  run_.piece_has_record = true;
  run_.piece_whole = run_.piece_bytes;
  if (run_.max_bytes > 0 && run_.piece_bytes > run_.max_bytes) {
    if (!run_.oversize_logged) {
      run_.oversize_logged = true;
      Status().Message = "A record larger than " + SizeText(run_.max_bytes) +
                         " went into a piece of its own (" + run_.pieces.Name(run_.FileCount) +
                         ").";
      TLog::Global()->Info(Status().Message);
      Status().NotifyMessage();
    }
    run_.lines_left_in_file = 0;
  }
  if (run_.lines_left_in_file == 0) CloseOutput();
}

int64_t TFileSplitter::PutLine(bool copying, bool own_end) {
  const std::string_view end = own_end ? reader_->LineEndBytes() : std::string_view(run_.line_end);
  if (copying && (own_end || reader_->LineEndSize() == run_.line_end.size())) {
    // Ends as it should already: the line end is part of the range.
    AddToRange(reader_->CurrentOffset() + static_cast<int64_t>(reader_->CurrentBytes().size()),
               static_cast<int64_t>(reader_->LineEndSize()));
    return static_cast<int64_t>(reader_->LineEndSize());
  }
  if (run_.copying) {
    // Line ends that change would cut the ranges short: from here on
    // lines are gathered in buffers.
    FlushRange();
    run_.copying = false;
  }
  Append(end.data(), end.size());
  return static_cast<int64_t>(end.size());
}

int64_t TFileSplitter::PutLineBytes(bool copying, CsvState* state) {
  int64_t added = 0;
  // A long line comes in parts; none of them needs the whole line at once.
  std::string_view part = reader_->CurrentBytes();
  while (true) {
    if (run_.csv) *state = CsvAfter(part, *state);
    if (copying) {
      AddToRange(reader_->CurrentOffset(), static_cast<int64_t>(part.size()));
    } else {
      Append(part.data(), part.size());
    }
    added += static_cast<int64_t>(part.size());
    if (reader_->LineComplete()) return added;
    reader_->ReadMore();
    part = reader_->CurrentBytes();
  }
}

void TFileSplitter::WriteRestOfRecord(bool copying) {
  const int64_t first_line = run_.LineIndex + 1 + run_.header_lines + run_.extra_lines;
  CsvState state = CsvState::kQuoted;
  // The line break inside the quoted field is data: it stays as it is.
  run_.piece_bytes += PutLine(copying && run_.copying, true);
  bool ends = false;
  while (!ends && reader_->ReadLine()) {
    ++run_.extra_lines;
    run_.piece_bytes += PutLineBytes(copying && run_.copying, &state);
    ends = !CsvRecordGoesOn(state) || reader_->LineEndSize() == 0;
    run_.piece_bytes += PutLine(copying && run_.copying, !ends || run_.keep_ends);
  }
  if (CsvRecordGoesOn(state)) {
    ++Status().ErrorCount;
    RecordError("Serial: " + std::to_string(run_.LineIndex + 1),
                Exception("A quoted field opened in the record on line " +
                          std::to_string(first_line) + " is not closed at the end of the file."));
  }
}

void TFileSplitter::AppendSlow(const char* data, size_t n) {
  while (true) {
    if (!buffer_.data) buffer_ = writer_->TakeBuffer();
    if (buffer_.size == 0) buffer_.first_line = run_.last_line_in_file;
    const size_t take = std::min(n, buffer_.capacity - buffer_.size);
    std::memcpy(buffer_.data.get() + buffer_.size, data, take);
    buffer_.size += take;
    buffer_.lines = run_.last_line_in_file - buffer_.first_line + 1;
    data += take;
    n -= take;
    if (n == 0) return;
    HandOff();  // full, with more to come
  }
}

void TFileSplitter::AddToRange(int64_t offset, int64_t size) {
  if (run_.range_size > 0 && offset != run_.range_offset + run_.range_size) FlushRange();
  if (run_.range_size == 0) {
    if (buffer_.size > 0) HandOff();  // the mark goes first
    run_.range_offset = offset;
    run_.range_first_line = run_.last_line_in_file;
  }
  run_.range_size += size;
  if (run_.range_size >= kRangeLimit) FlushRange();
}

void TFileSplitter::FlushRange() {
  if (run_.range_size > 0) {
    // Bytes scanned moments ago were gone from memory when copied: the
    // source does not fit, and copies read it from storage a second time.
    // From here on lines go out from what the scan read.
    if (writer_->CopiesMissedMemory()) run_.copying = false;
    writer_->Copy(output_, run_.file_first_line, source_, run_.range_offset, run_.range_size,
                  run_.range_first_line, run_.last_line_in_file - run_.range_first_line + 1,
                  run_.piece_whole);
    run_.range_size = 0;
  }
  RecordWriteFailures();
}

void TFileSplitter::HandOff() {
  if (buffer_.size > 0) {
    buffer_.whole = run_.piece_whole;
    writer_->Write(output_, run_.file_first_line, std::move(buffer_));
    buffer_ = TOutputWriter::Buffer();
  }
  RecordWriteFailures();
}

}  // namespace lorvant
