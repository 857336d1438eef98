// The numbered split's setting out: its options checked and taken, the
// source opened, its header read, its lines counted, and the source held
// for the kernel's copies while the run reads it.
#include "engine/FileSplitter.h"

#include <algorithm>

#include "base/RunMode.h"
#include "engine/PieceCreator.h"
#include "engine/RecentTask.h"
#include "engine/SourceChange.h"
#include "fs/OutputFolder.h"
#include "os/MemoryInfo.h"
#include "splittasks/FileSplitSession.h"
#include "textio/BlockTextReader.h"
#include "textio/FileLineCountCache.h"
#include "textio/HeaderRecords.h"

namespace lorvant {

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
  // First: an option that did not read stands at its default below.
  session.OptionsRead.OrThrow();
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
  CheckCompressOption(session.Compress).OrThrow();
  if (session.MaxBytes < 0) {
    throw Exception("Max bytes per split file must be a size such as 500K, 10M or 2G.");
  }
  CheckPiecePrefixOption(session.PiecePrefix).OrThrow();
  CheckPieceDigitsOption(std::to_string(session.PieceDigits)).OrThrow();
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
  facts.server_side_copies = source_->ServerSideCopies();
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

}  // namespace lorvant
