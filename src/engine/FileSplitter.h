// Splits the source file of a split task into numbered files of at most
// MaxLines lines in the output folder. Each output file starts with the
// source's mark and holds the source's line bytes unchanged, each followed
// by CR LF in the source's encoding (or by its own end, KeepLineEnds).
// Options: header lines that start every piece, a size limit per piece
// (whole records only), records that follow CSV quoting, so a quoted line
// break never cuts a record in two, and N parts of nearly equal size
// instead of a number of lines (each record goes to the part in whose
// share of the source's bytes it starts). The source is read once, through one
// open descriptor: lines whose bytes stay as they are go out as byte ranges
// the kernel copies, where ChooseSplitIo says so; the others are gathered
// into large buffers. A writer thread does the writing while the next lines
// are scanned. A compressed source is split as its text; pieces may be
// written compressed, the size limit counting the bytes before compression.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/IterativeConverter.h"
#include "engine/OutputWriter.h"
#include "engine/PieceNames.h"
#include "engine/SplitIo.h"
#include "os/Env.h"
#include "textio/CompressingFile.h"
#include "textio/CsvFields.h"

namespace lorvant {

class TBlockTextReader;
class TOutputFolder;
class TPieceCreator;
class TFileSplitSession;

class TFileSplitter final : public TIterativeConverter {
 public:
  static constexpr int32_t kMaxLinesLimit = 1000000000;
  // Lines converted between two progress reports (and stop checks) at most.
  static constexpr int64_t kRunLines = 1024;
  // Bytes handed to the kernel per copy at most, so progress keeps moving.
  static constexpr int64_t kRangeLimit = 8 << 20;
  // Header lines are repeated in every piece, so they are held in memory.
  static constexpr int32_t kMaxHeaderLines = 1000000;
  static constexpr int32_t kMaxParts = 1000000;
  static constexpr size_t kMaxHeaderBytes = 16 << 20;

  TFileSplitter();
  ~TFileSplitter() override;

  // Output files the latest run created and left.
  int64_t FileCount() const { return run_.FileCount - run_.removed; }

  // The session as a split task; throws EInvalidCast for another kind.
  TFileSplitSession& SplitSession() const;

 protected:
  friend class TIterativeConverter;  // its loop calls the steps directly

  // Refuses a task with lines per file outside 1..1000000000, options out
  // of range, or without an output folder or with a protected folder as one
  // (TOutputFolder), before touching anything; records the recent task
  // (windowed runs only); opens the source and chooses its I/O
  // (ChooseSplitIo); reads the header lines; creates the output folder, or
  // starts emptying it (AfterLoop waits for the emptying to end); reads the
  // first line.
  void Prepare() override;
  // Writes out what is pending and closes the current output file, so every
  // failure is recorded before the run's end is reported. After a run that
  // read the whole source, its line count goes into the line-count cache
  // and an unknown total becomes the number of lines handled.
  void AfterLoop() override;
  void Close() override;
  bool HasNext() override { return run_.has_line; }
  void Next() override;
  void ConvertOneRecord() override;
  // The total from the line-count cache for the open source; unknown (-1)
  // when the cache has none: the source is not read twice for it. Then
  // starts making pieces ahead, no more than the total needs.
  void CountTotal() override;
  int64_t CurrentRecordNumber() override { return run_.LineIndex + 1; }
  // Lines whose bytes the writer has confirmed; never falls.
  int64_t DoneRecords() override { return writer_ ? writer_->Confirmed() : 0; }
  // The loop converts runs of lines of one piece (at most kRunLines) between
  // two progress reports and stop checks.
  void RunLoop() override;

 private:
  // Throws for options out of range, before anything is touched.
  void CheckOptions(const TFileSplitSession& session) const;
  // Takes the session's options into the run and holds its output folder.
  void TakeOptions(const TFileSplitSession& session);
  // Opens the source (with streams, a pipe or FIFO too), and tells its
  // mark and line ends.
  void OpenSource(const std::string& name, bool streams);
  // What the open source is, as the choice of the run's I/O needs it.
  TSourceFacts SourceFacts();
  // Sets the source up for the run's I/O: drop-behind, and for kernel
  // copies a file of their own that stays as it is while they read it.
  void StartIo();
  // Reads the header lines every piece repeats; throws when they leave a
  // piece no room for lines.
  void ReadHeader(int32_t lines);
  // Asks that the source stay as it is while copies read it; copies are
  // made only while it does.
  void HoldSource();
  // Ends the copies: waits for those queued, gives the hold back, and notes
  // a change of the source all the same, which the run's end reports.
  void ReleaseSource();
  // Whether the source's bytes are in memory (sampled across the file).
  bool SourceInMemory();
  void PrepareOutputFolder();
  // Appends the current line to the current output file, opening the next
  // file first when needed. Throws for this line's failure only, except
  // EReadError, which ends the run.
  void WriteLine();
  // The record's bytes that follow its first line, for a CSV record whose
  // first line ends inside a quoted field: each line with its own end, the last
  // with the piece's line end. Counts and reports a quote left open at the
  // end of the file.
  void WriteRestOfRecord(bool copying);
  // The current record's size in the piece, when it can be told before
  // writing it; -1 for a line not complete in the reader's buffer or a CSV
  // record going on beyond what is read.
  int64_t RecordSizeAhead() const;
  // Ends the current piece before a record of `size` bytes (-1: not known)
  // when the size limit says so.
  void FitRecord(int64_t size);
  // With parts: the part a record starting at source offset `offset`
  // belongs to (1-based), and where the current part's share ends.
  int64_t PartOf(int64_t offset) const;
  int64_t PartEnd() const;
  // With parts: makes part `part` current, the parts before it that no
  // record starts in made with the mark and header alone.
  void EnterPart(int64_t part);
  void OpenNextFile();
  // Tells the output folder how many pieces to keep old files for when the
  // total is not known, judging by the first piece.
  void ExpectPiecesLikeTheFirst();
  // Appends the current line's bytes (all its parts), carrying *state
  // through them for CSV; returns the bytes added. copying: as a range of
  // the source.
  int64_t PutLineBytes(bool copying, CsvState* state);
  // Appends the current line's end: its own, or the piece's; returns the
  // bytes added.
  int64_t PutLine(bool copying, bool own_end);
  // The CSV state after a part of a line, from state.
  CsvState CsvAfter(std::string_view bytes, CsvState state) const;
  // Converts whole lines after the current one straight from the reader's
  // buffer, as many as the piece (and a known total) takes: CR LF lines as
  // one range, LF lines copied with CR LF in bulk. Lines it cannot take go
  // the line-by-line way.
  void ConvertFollowingLines();
  // Records this piece (and a known total) still takes after the current.
  int64_t RecordsLeft();
  // Gathers bytes of the current line into the buffer.
  void Append(const char* data, size_t n) {
    if (buffer_.size > 0 && buffer_.capacity - buffer_.size >= n) {
      std::memcpy(buffer_.data.get() + buffer_.size, data, n);
      buffer_.size += n;
      buffer_.lines = run_.last_line_in_file - buffer_.first_line + 1;
      return;
    }
    AppendSlow(data, n);
  }
  void AppendSlow(const char* data, size_t n);
  // Adds source bytes of the current line to the range the kernel copies.
  void AddToRange(int64_t offset, int64_t size);
  // Queues the pending range, or the buffer, for writing.
  void FlushRange();
  void HandOff();
  // Queues what is pending of the current output file and its closing.
  void CloseOutput();
  // The piece file as the run writes it: through the codec, for
  // compressed pieces.
  std::shared_ptr<WritableFile> PieceFile(std::unique_ptr<WritableFile> file) const;
  // After a failed run: removes the latest pieces that hold no line.
  void RemoveUnfilledPieces();
  // Gathers the pieces the writer cut back to nothing.
  void TakeEmptiedPieces();
  // Removes them, so no empty piece stays after a failed write.
  void RemoveEmptiedPieces();
  // Turns failed writes reported so far into record errors; throws
  // EReadError when reading the source for a copy failed.
  void RecordWriteFailures();
  // Counts line index as failed with error.
  void FailLine(int64_t index, const Exception& error);

  // The latest pieces taken, newest last: a run that fails removes those
  // that never got a line.
  struct TakenPiece {
    std::string name;
    FileInfo info;
    std::shared_ptr<const TCompressingFile> compressed;  // what it was given, when compressed
  };
  static constexpr size_t kTakenKept = 4096;

  // What a run changes, its resources apart: reset at its start by one
  // assignment.
  struct RunState {
    // The source.
    // The pieces' names: the prefix and width asked for, and the
    // extension (PieceExt).
    TPieceNames pieces;
    std::string SourceBom;  // mark bytes of the source
    std::string source_name;
    FileInfo source_info;  // identity of the open source
    std::string line_end;  // CR LF in the source's encoding
    bool bulk = false;     // byte text: whole lines may be taken in bulk
    TSplitIo io;
    // Options of the run.
    std::string dest_folder;
    int64_t max_lines = 0;
    int64_t max_bytes = 0;   // 0: no limit
    int64_t parts = 0;       // 0: pieces of max_lines lines
    int64_t part_start = 0;  // source offset where the parts' shares begin
    int64_t part_size = 1;   // bytes of each share but the last
    bool csv = false;
    bool keep_ends = false;
    Compression pieces_codec = Compression::kNone;
    std::string header;        // the header records as every piece repeats them
    int64_t header_lines = 0;  // physical lines the header took
    // Progress.
    int64_t FileCount = 0;    // output files created in this run
    int64_t removed = 0;      // of them, those removed again: they held no record
    int64_t LineTotal = -1;   // the cached line count, -1 when not known
    int64_t LineIndex = 0;    // 0-based index of the current line
    int64_t extra_lines = 0;  // lines inside records beyond their first (CSV)
    bool has_line = false;
    bool copying = false;       // lines go out as source ranges while they end in CR LF
    bool held = false;          // the source stays as it is while copies read it
    std::string source_change;  // how the source changed while it was read, when it did
    bool finished = false;      // the run reached its end without an exception
    bool oversize_logged = false;
    std::deque<TakenPiece> taken;
    std::vector<FileInfo> emptied;  // pieces a failed write cut back to nothing
    // The current piece.
    std::string OutputFileName;
    std::string file_error;  // why the current output file could not be made
    int64_t lines_left_in_file = 0;
    int64_t file_first_line = 0;
    int64_t last_line_in_file = 0;
    int64_t piece_bytes = 0;  // bytes in the current piece so far
    int64_t piece_whole = 0;  // of them, those that end its last whole record; 0: none yet
    bool piece_has_record = false;
    // The source range waiting to be copied into it.
    int64_t range_offset = 0;
    int64_t range_size = 0;
    int64_t range_first_line = 0;
  };

  std::unique_ptr<TBlockTextReader> reader_;
  std::shared_ptr<SequentialFile> source_;
  std::unique_ptr<TOutputFolder> output_folder_;
  std::unique_ptr<TPieceCreator> pieces_;
  std::unique_ptr<TOutputWriter> writer_;
  std::shared_ptr<WritableFile> output_;
  TOutputWriter::Buffer buffer_;
  RunState run_;
};

}  // namespace lorvant
