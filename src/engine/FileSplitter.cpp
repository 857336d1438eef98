#include "engine/FileSplitter.h"

#include <algorithm>
#include <cstring>

#include "base/RunMode.h"
#include "engine/PieceCreator.h"
#include "engine/PieceNames.h"
#include "engine/RecentTask.h"
#include "engine/SourceChange.h"
#include "fs/FileUtil.h"
#include "fs/OutputFolder.h"
#include "log/Log.h"
#include "os/MemoryInfo.h"
#include "tasks/FileSplitSession.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"
#include "textio/CsvFields.h"
#include "textio/FileLineCountCache.h"
#include "textio/HeaderRecords.h"

namespace lorvant {

TFileSplitter::TFileSplitter() = default;
TFileSplitter::~TFileSplitter() = default;

TFileSplitSession& TFileSplitter::SplitSession() const {
  auto* session = dynamic_cast<TFileSplitSession*>(Session);
  if (session == nullptr) throw EInvalidCast();
  return *session;
}

void TFileSplitter::Prepare() {
  const TFileSplitSession& session = SplitSession();
  CheckOptions(session);
  run_ = RunState();
  TakeOptions(session);
  if (IsWindowedRun()) RecordRecentTask(SplitSession());
  OpenSource(session.SourceFile, session.SourceMayBeStream);
  run_.io = ChooseSplitIo(SourceFacts());
  StartIo();
  ReadHeader(session.HeaderLines);
  Status().SourceSize = run_.source_info.size;
  writer_ = std::make_unique<TOutputWriter>(run_.io.write_back_early,
                                            run_.pieces_codec != Compression::kNone);
  PrepareOutputFolder();
  run_.has_line = !Stopped && reader_->ReadLine();
}

void TFileSplitter::CheckOptions(const TFileSplitSession& session) const {
  if (session.Parts < 0 || session.Parts > kMaxParts) {
    throw Exception("Parts must be from 1 to " + std::to_string(kMaxParts) + ", not " +
                    std::to_string(session.Parts) + ".");
  }
  if (session.Parts > 0 && session.MaxBytes != 0) {
    throw Exception("Equal parts and max bytes per split file cannot be used together.");
  }
  if (session.Parts == 0 && (session.MaxLines < 1 || session.MaxLines > kMaxLinesLimit)) {
    throw Exception("Max lines per split file must be from 1 to " + std::to_string(kMaxLinesLimit) +
                    ", not " + std::to_string(session.MaxLines) + ".");
  }
  if (session.HeaderLines < 0 || session.HeaderLines > kMaxHeaderLines) {
    throw Exception("Header lines must be from 0 to " + std::to_string(kMaxHeaderLines) + ", not " +
                    std::to_string(session.HeaderLines) + ".");
  }
  if (!session.OptionError.empty()) throw Exception(session.OptionError);
  if (const std::string error = CompressOptionError(session.Compress); !error.empty()) {
    throw Exception(error);
  }
  if (session.MaxBytes < 0) {
    throw Exception("Max bytes per split file must be a size such as 500K, 10M or 2G.");
  }
  if (const std::string error = PiecePrefixError(session.PiecePrefix); !error.empty()) {
    throw Exception(error);
  }
  if (const std::string error = PieceDigitsError(std::to_string(session.PieceDigits));
      !error.empty()) {
    throw Exception(error);
  }
  if (TrimText(session.DestFolder).empty()) throw Exception("The output folder is not set.");
}

void TFileSplitter::TakeOptions(const TFileSplitSession& session) {
  run_.parts = session.Parts;
  // A part takes every record that starts in its share, however many.
  run_.max_lines = run_.parts > 0 ? INT64_MAX : session.MaxLines;
  run_.max_bytes = session.MaxBytes;
  run_.csv = session.CsvRecords;
  run_.keep_ends = session.KeepLineEnds;
  run_.pieces_codec = PieceCompressionOf(session.Compress);
  run_.pieces.prefix = session.PiecePrefix;
  run_.pieces.digits = session.PieceDigits;
  run_.dest_folder = session.DestFolder;
  while (run_.dest_folder.size() > 1 && run_.dest_folder.back() == '/') run_.dest_folder.pop_back();
  // Held open from here on: the folder checked is the folder emptied and
  // written, whatever its path comes to name meanwhile.
  output_folder_ = std::make_unique<TOutputFolder>(run_.dest_folder);
}

void TFileSplitter::OpenSource(const std::string& name, bool streams) {
  run_.source_name = name;
  // A missing or unreadable source fails here, before the folder is touched.
  // From here on the source is known by this open file alone, whatever
  // happens to its name while the folder is emptied.
  reader_ = std::make_unique<TBlockTextReader>(TBlockTextReader::kBlockSize,
                                               TBlockTextReader::kBlockSize);
  reader_->Open(name, streams);
  source_ = reader_->SharedFile();
  run_.pieces.ext = PieceExt(name, run_.pieces_codec);
  run_.SourceBom = reader_->Bom();
  switch (reader_->Layout().unit) {
    case LineUnit::kByte:
      run_.line_end = "\r\n";
      break;
    case LineUnit::kUtf16LE:
      run_.line_end = std::string("\r\0\n\0", 4);
      break;
    case LineUnit::kUtf16BE:
      run_.line_end = std::string("\0\r\0\n", 4);
      break;
  }
  run_.bulk = reader_->Layout().unit == LineUnit::kByte;
  // The identity of the open source: it is never deleted or overwritten,
  // whatever name leads to it.
  run_.source_info = reader_->OpenFileInfo();
}

TSourceFacts TFileSplitter::SourceFacts() {
  TSourceFacts facts;
  facts.size = run_.source_info.size;
  facts.in_memory = SourceInMemory();
  facts.memory_for_caching = MemoryForCaching();
  facts.supports_read_at = source_->SupportsReadAt();
  facts.compressed = reader_->FileCompression() != Compression::kNone;
  facts.pieces_compressed = run_.pieces_codec != Compression::kNone;
  return facts;
}

void TFileSplitter::StartIo() {
  if (run_.io.drop_behind) source_->DropBehind(TSplitIo::kDropLag);
  if (!run_.io.kernel_copies) return;
  // Copies read the source behind the scan; a file of their own keeps the
  // scan's read-ahead sequential.
  std::shared_ptr<SequentialFile> copy_source = source_->Reopen();
  if (copy_source && copy_source->SupportsReadAt()) source_ = std::move(copy_source);
  // Copies read the source again after the scan: only while nobody can
  // change it meanwhile do they hold the bytes that were scanned.
  HoldSource();
}

void TFileSplitter::ReadHeader(int32_t lines) {
  // A line holding a quote may open a quoted field: the bulk paths leave
  // such lines to the line-by-line way, which follows the fields. A line
  // without one is a whole record.
  if (run_.csv) reader_->SetBulkStop('"');
  THeaderRecords header =
      ReadHeaderRecords(*reader_, lines, run_.csv, run_.keep_ends, run_.line_end, kMaxHeaderBytes);
  run_.header = std::move(header.bytes);
  run_.header_lines = header.lines;
  if (run_.parts > 0) {
    // The shares are of the text, whose size a compressed file does not
    // tell without reading it all.
    if (reader_->FileCompression() != Compression::kNone) {
      throw Exception("Equal parts need the size of the text, which the compressed file \"" +
                      run_.source_name + "\" does not tell; split it by lines instead.");
    }
    if (!run_.source_info.is_regular) {
      throw Exception("Equal parts need the size of the source, which the stream \"" +
                      run_.source_name + "\" does not tell; split it by lines instead.");
    }
    // Shares of what follows the header; as the line splitter of the
    // usual tools does, a share is never shorter than a byte.
    run_.part_start = reader_->Position();
    const int64_t body = std::max<int64_t>(0, run_.source_info.size - run_.part_start);
    run_.part_size = std::max<int64_t>(1, body / run_.parts);
  }
  const int64_t fixed = static_cast<int64_t>(run_.SourceBom.size() + run_.header.size());
  if (run_.max_bytes > 0 && fixed >= run_.max_bytes) {
    throw Exception("Max bytes per split file (" + SizeText(run_.max_bytes) +
                    ") leaves no room for lines after the mark and the header lines (" +
                    std::to_string(fixed) + " bytes).");
  }
}

void TFileSplitter::HoldSource() {
  run_.held = source_->Hold();
  const FileInfo now = source_->Info();
  // Changed between the open and the hold: what was read may be older.
  if (run_.held &&
      (now.size != run_.source_info.size || now.mtime_ns != run_.source_info.mtime_ns)) {
    source_->Unhold();
    run_.held = false;
  }
  run_.copying = run_.held;
}

void TFileSplitter::ReleaseSource() {
  if (!run_.held) return;
  FlushRange();
  writer_->Drain();
  // Should this process not have answered in time, the system ends the
  // hold by itself, and copies may have read what another process wrote.
  const FileInfo now = source_->Info();
  source_->Unhold();
  run_.held = false;
  run_.copying = false;
  RecordWriteFailures();
  // Said when the run ends, as a change seen then is.
  if (run_.source_change.empty()) {
    run_.source_change = SourceChangeText(run_.source_name, run_.source_info, now);
  }
}

bool TFileSplitter::SourceInMemory() {
  const int64_t size = run_.source_info.size;
  for (int k = 0; k < 8 && size > 0; ++k) {
    if (!source_->InMemory(size / 8 * k)) return false;
  }
  return size == 0 || source_->InMemory(size - 1);
}

void TFileSplitter::PrepareOutputFolder() {
  // A stop asked for before this point leaves the folder untouched.
  if (Stopped) return;
  if (SplitSession().OwnPiecesOnly) {
    output_folder_->KeepAllButPieces(
        [names = run_.pieces](const std::string& name) { return names.Holds(name); }, kCleanHint);
  }
  output_folder_->PrepareInBackground({run_.source_info}, &Stopped);
}

void TFileSplitter::CountTotal() {
  int64_t cached = 0;
  run_.LineTotal =
      TFileLineCountCache::Lookup(run_.source_name, run_.source_info, &cached) ? cached : -1;
  // The cache counts lines: records are lines unless CSV quoting joins them.
  if (run_.csv) run_.LineTotal = -1;
  if (run_.LineTotal >= 0)
    run_.LineTotal = std::max<int64_t>(0, run_.LineTotal - run_.header_lines);
  Status().Total = run_.LineTotal;
  // Pieces are made ahead from here on; a known total says how many there
  // will be, so none is made in vain (a size limit makes more).
  int64_t last = INT64_MAX;
  if (run_.parts > 0) {
    last = run_.parts;  // every part, even one left empty
  } else if (run_.LineTotal >= 0 && run_.max_bytes == 0) {
    last = (run_.LineTotal + run_.max_lines - 1) / run_.max_lines;
    if (last == 0 && !run_.header.empty()) last = 1;  // the header alone still makes a piece
  }
  // A run stopped before it began leaves the folder as it found it.
  if (Stopped) last = 0;
  if (last != INT64_MAX) output_folder_->ExpectPieces(last);
  pieces_ = std::make_unique<TPieceCreator>(output_folder_.get(), run_.pieces, run_.dest_folder,
                                            run_.source_info, run_.io.pieces_ahead, last);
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

void TFileSplitter::OpenNextFile() {
  ++run_.FileCount;
  run_.lines_left_in_file = run_.max_lines;
  run_.file_error.clear();
  run_.file_first_line = run_.LineIndex;
  run_.last_line_in_file = run_.LineIndex;
  run_.OutputFileName = run_.dest_folder + "/" + run_.pieces.Name(run_.FileCount);
  if (run_.FileCount == 2 && run_.parts == 0 && (IsTotalUnknown() || run_.max_bytes > 0)) {
    ExpectPiecesLikeTheFirst();
  }
  try {
    output_ = PieceFile(pieces_->Take(run_.FileCount));
  } catch (const Exception& e) {
    run_.file_error = e.Message();
    return;
  }
  run_.taken.push_back({run_.pieces.Name(run_.FileCount), output_->Info(),
                        std::dynamic_pointer_cast<const TCompressingFile>(output_)});
  if (run_.taken.size() > kTakenKept) run_.taken.pop_front();
  if (!run_.SourceBom.empty()) Append(run_.SourceBom.data(), run_.SourceBom.size());
  if (!run_.header.empty()) Append(run_.header.data(), run_.header.size());
  run_.piece_bytes = static_cast<int64_t>(run_.SourceBom.size() + run_.header.size());
  run_.piece_whole = 0;
  run_.piece_has_record = false;
}

void TFileSplitter::ExpectPiecesLikeTheFirst() {
  // The rest of the source in pieces the size of the first, with room for
  // longer ones: too few leaves old files to delete at the end, too many
  // makes a few pieces anew.
  const int64_t first = reader_->StoredPosition();
  if (first <= 0 || run_.source_info.size <= 0) return;      // no size to judge by
  const int64_t rest = (run_.source_info.size - 1) / first;  // after the first, rounded up
  output_folder_->ExpectPieces(1 + rest + rest / 4 + 4);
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

void TFileSplitter::CloseOutput() {
  if (!output_) return;
  FlushRange();
  HandOff();
  writer_->Close(output_, run_.file_first_line, run_.last_line_in_file);
  output_.reset();
}

std::shared_ptr<WritableFile> TFileSplitter::PieceFile(std::unique_ptr<WritableFile> file) const {
  if (run_.pieces_codec == Compression::kNone) return file;
  // A compressed piece's records count once it is closed, so the codec
  // need not flush on the way.
  return std::make_shared<TCompressingFile>(std::move(file), run_.pieces_codec, run_.OutputFileName,
                                            TCompressingFile::Written::kAtClose);
}

void TFileSplitter::RemoveUnfilledPieces() {
  // Pieces are filled in order: the unfilled ones are the last.
  const int64_t empty = static_cast<int64_t>(run_.SourceBom.size() + run_.header.size());
  for (; !run_.taken.empty(); run_.taken.pop_back()) {
    const TakenPiece& piece = run_.taken.back();
    // A compressed piece's size tells nothing of its text; what it was
    // given does.
    if (piece.compressed && piece.compressed->PlainBytes() > empty) break;
    const int64_t at_most = piece.compressed ? INT64_MAX : empty;
    if (!output_folder_->RemovePiece(piece.name, piece.info, at_most)) break;
    ++run_.removed;
  }
}

void TFileSplitter::TakeEmptiedPieces() {
  for (const FileInfo& info : writer_->TakeEmptied()) run_.emptied.push_back(info);
}

void TFileSplitter::RemoveEmptiedPieces() {
  if (run_.emptied.empty()) return;
  // Cut back to nothing by a failed write: no empty piece stays. Only the
  // files this run made go, known by their identity.
  auto emptied = [this](const FileInfo& now) {
    for (const FileInfo& info : run_.emptied) {
      if (info.device == now.device && info.inode == now.inode) return true;
    }
    return false;
  };
  int64_t left = static_cast<int64_t>(run_.emptied.size());
  for (int64_t n = run_.FileCount; n >= 1 && left > 0; --n) {
    const std::string name = run_.pieces.Name(n);
    const FileInfo now = output_folder_->StatEntry(name);
    if (!now.exists || now.is_dir || !emptied(now)) continue;
    if (output_folder_->RemovePiece(name, now, 0)) {
      --left;
      ++run_.removed;
    }
  }
  run_.emptied.clear();
}

void TFileSplitter::RecordWriteFailures() {
  TakeEmptiedPieces();
  for (const TOutputWriter::Failure& f : writer_->TakeFailures()) {
    const Exception error(f.message);
    for (int64_t i = 0; i < f.lines; ++i) FailLine(f.first_line + i, error);
  }
  int error_number = 0;
  const std::string source_error = writer_->SourceError(&error_number);
  if (error_number != 0) throw EReadError(source_error);  // the message names the file
  if (!source_error.empty()) {
    throw EReadError("Cannot read file \"" + run_.source_name + "\". " + source_error);
  }
}

void TFileSplitter::AfterLoop() {
  // A source of header lines alone still gives one piece: its header.
  if (run_.FileCount == 0 && !run_.header.empty() && !Stopped && !run_.has_line) {
    OpenNextFile();
    run_.lines_left_in_file = 0;
    if (output_) {
      run_.last_line_in_file = run_.LineIndex - 1;
    }
  }
  // Every part is made, those no record starts in with the header alone.
  if (run_.parts > 0 && !Stopped && !run_.has_line && output_folder_) EnterPart(run_.parts);
  // No piece is started after the loop: those made ahead go.
  if (pieces_) pieces_->Finish();
  CloseOutput();
  output_folder_->FinishEmptying();
  writer_->Drain();
  RecordWriteFailures();
  ReleaseSource();
  run_.finished = true;
  Status().Done = writer_->Confirmed();
  const FileInfo now = source_->Info();
  if (run_.source_change.empty()) {
    run_.source_change = SourceChangeText(run_.source_name, run_.source_info, now);
  }
  if (!run_.source_change.empty()) {
    ++Status().ErrorCount;
    RecordError("Source", Exception(run_.source_change));
    return;
  }
  if (run_.has_line || Stopped) return;  // stopped before the end, or beyond a known total
  // The whole source went through: its count is known now. It is kept only
  // while the open file is still what it was when opened.
  if (IsTotalUnknown()) Status().Total = run_.LineIndex;
  if (now.exists && now.is_regular) {
    TFileLineCountCache::Store(run_.source_name, run_.source_info,
                               run_.LineIndex + run_.header_lines + run_.extra_lines);
  }
}

void TFileSplitter::Close() {
  if (pieces_) pieces_->Finish();
  pieces_.reset();
  if (writer_) {
    // The run ended by an exception: keep what was assembled, quietly.
    if (output_) {
      if (run_.range_size > 0) {
        writer_->Copy(output_, run_.file_first_line, source_, run_.range_offset, run_.range_size,
                      run_.range_first_line, run_.last_line_in_file - run_.range_first_line + 1,
                      run_.piece_whole);
      }
      if (buffer_.size > 0) {
        buffer_.whole = run_.piece_whole;
        writer_->Write(output_, run_.file_first_line, std::move(buffer_));
      }
      writer_->Close(output_, run_.file_first_line, run_.last_line_in_file);
    }
    writer_->Drain();
    TakeEmptiedPieces();
    writer_.reset();
    if (!run_.finished) RemoveUnfilledPieces();
    RemoveEmptiedPieces();
  }
  run_.taken.clear();
  output_.reset();
  buffer_ = TOutputWriter::Buffer();
  if (reader_) reader_->Close();
  reader_.reset();
  source_.reset();
  output_folder_.reset();
}

}  // namespace lorvant
