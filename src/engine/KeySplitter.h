// Splits the source of a split task into a file per value of a key column:
// each record goes to <value><ext> in the output folder (named by
// KeyFileNames), each file starting with the source's mark and its header
// records; with a line limit a value's records go on in <value>_2<ext>, ...
// Records and fields follow CSV quoting with the task's delimiter. Any
// number of values in bounded memory: each value's records are gathered in
// a buffer of its own, written out when it fills or when the buffers
// together reach their budget (the fullest first), so a file
// is opened once for many records; a bounded number of files stays open,
// and the state of a bounded number of values is held (a value forgotten
// is found again from its files).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/StringIndex.h"
#include "engine/IterativeConverter.h"
#include "os/Env.h"
#include "textio/Compression.h"
#include "textio/CsvFields.h"

namespace lorvant {

class TBlockTextReader;
class TOpenFileLimit;
class TOutputFolder;
class TFileSplitSession;

class TKeySplitter final : public TIterativeConverter {
 public:
  // Files open at once at most, fewer where the system allows fewer (a
  // reserve kept for the rest of the process).
  static constexpr size_t kOpenPieces = 8192;
  static constexpr size_t kReservedFiles = 256;
  // Compressed pieces hold an encoder each, far larger than a buffer.
  static constexpr size_t kOpenCompressedPieces = 16;
  // The values' buffers together, and each at most.
  static constexpr size_t kBufferBudget = 64 << 20;
  static constexpr size_t kValueBuffer = 64 << 10;
  static constexpr size_t kKnownValues = 1 << 18;
  static constexpr size_t kKnownValueBytes = 64 << 20;
  // Bytes of a record held while its key field is not complete.
  static constexpr size_t kMaxKeyPrefix = 64 << 20;
  static constexpr int64_t kRunRecords = 1024;

  TKeySplitter();
  ~TKeySplitter() override;

  // Limits, lowered by tests to reach what many values need.
  size_t OpenPiecesLimit = kOpenPieces;
  size_t KnownValuesLimit = kKnownValues;
  size_t BufferBudget = kBufferBudget;

  // Files created in the latest run.
  int64_t FileCount() const { return file_count_; }

  // The session as a split task; throws EInvalidCast for another kind.
  TFileSplitSession& SplitSession() const;

 protected:
  friend class TIterativeConverter;

  // Refuses a task whose options cannot go with a key column, or without
  // an output folder, before touching anything; records the recent task
  // (windowed runs); opens the source (byte text only), reads the header
  // records and finds the key column in the first; empties or creates the
  // output folder; reads the first line.
  void Prepare() override;
  // Writes out and closes every open piece; after a whole run the total is
  // the records handled.
  void AfterLoop() override;
  void Close() override;
  bool HasNext() override { return has_line_; }
  void Next() override;
  void ConvertOneRecord() override;
  // Unknown: records are not counted ahead; progress goes by bytes read.
  void CountTotal() override;
  int64_t CurrentRecordNumber() override { return record_index_ + 1; }
  // Records whose bytes were written out.
  int64_t DoneRecords() override { return written_; }
  void RunLoop() override;

 private:
  struct OpenFile;
  struct Value {
    // What every record touches comes first, beside the value's text: one
    // line of memory for most records.
    uint64_t last_used = 0;  // use_clock_ when a record was last filed under it
    int64_t piece = 0;       // number of its latest piece; 0: none yet
    int64_t records = 0;     // records in that piece, written or gathered
    int64_t buffered = 0;    // whole records in buffer
    std::string buffer;      // bytes gathered for the piece
    std::string error;       // why writing the current record's bytes failed
    // The open piece, for cutting back what a failed write left: its size
    // (plain: as written since it was opened), its size after
    // its last whole record (compressed: when it was opened, the stream
    // being cut nowhere else), the records written after that point, and
    // the bytes of the record at hand given to it so far.
    int64_t partial = 0;
    int64_t size = 0;
    int64_t whole = 0;
    int64_t since_whole = 0;
    std::list<OpenFile>::iterator open;
    bool is_open = false;
    bool exists = false;  // the piece was made
    FileInfo made;        // its identity, when made since the value was last held
  };
  using ValueEntry = std::pair<const std::string, Value>;
  struct OpenFile {
    ValueEntry* value;
    std::shared_ptr<WritableFile> file;
  };

  void CheckOptions(const TFileSplitSession& session) const;
  void OpenSource(const std::string& name, bool streams);
  void ReadHeader(int32_t records);
  // The 0-based key column named by `column`: a name in the first header
  // record, else a 1-based number.
  int64_t FindColumn(const std::string& column) const;
  // Writes the current record (all its lines) to its value's piece; throws
  // for this record's failure only, except EReadError.
  void WriteRecord();
  // The value, ready to take a record: its piece a new one once the line
  // limit is reached.
  ValueEntry& Target(const std::string& value);
  // The state of value: held, or found again from its files.
  ValueEntry& Find(const std::string& value);
  Value Recover(const std::string& value);
  // Records in the piece `name`, its header records not counted.
  int64_t CountRecords(const std::string& name);
  std::string PieceName(const std::string& value, int64_t piece, bool* changed) const;
  // Adds bytes of the current record to the value's buffer, writing it out
  // first when it would pass its size.
  void Put(ValueEntry& entry, std::string_view bytes);
  // Writes the buffer (then `more`) to the value's piece, made or opened
  // as needed; a failure fails the buffer's records and sets the value's
  // error.
  void WriteOut(ValueEntry& entry, std::string_view more = {});
  // Writes out the fullest buffers until the buffers hold no more than
  // three quarters of their budget: each write then carries the most
  // records, and a value's file is opened again the fewest times. The
  // value taking a record (`filling`) keeps its buffer: the record is whole
  // in it or written with it.
  void TrimBuffers(const ValueEntry* filling);
  // The held size at or above which the fullest buffers hold at least
  // `excess` together: found by bands of size in two passes, not a sort.
  size_t FullestCutoff(size_t excess) const;
  // The value's piece open to add to: made or opened again. Throws when it
  // cannot be. A compressed piece gets its mark and header here; a plain
  // one that needs them says so in *prefix_due, for the caller's first
  // write to carry them.
  WritableFile& OpenPiece(ValueEntry& entry, bool* prefix_due);
  // Closes the value's open piece; a compressed one that cannot be ended
  // is dropped, its records since it was opened failed.
  void CloseFile(ValueEntry& entry);
  // Lets go of the value's open piece after a failed write, cut back to
  // its last whole record (a piece that cannot be cut is torn: nothing more
  // is added to it); returns the records written that the cut took out.
  int64_t DropPiece(ValueEntry& entry);
  // Whether the value's piece holds part of a record it could not be cut
  // back from.
  bool IsTorn(const std::string& value, int64_t piece) const;
  void Forget(ValueEntry* entry);
  // The latest use at or before which the least recently used values
  // weigh (by weight(entry)) at least `excess` together: a cutoff by bands
  // of use, found in two passes and a fixed table, not a sort.
  template <typename Weight>
  uint64_t UseCutoff(Weight weight, size_t excess) const;
  void FailRecord(int64_t index, const Exception& error);
  // Memory a value's buffer holds beyond an empty string's own.
  static size_t HeldBytes(const std::string& buffer) {
    return buffer.capacity() - std::string().capacity();
  }

  std::unique_ptr<TBlockTextReader> reader_;
  std::unique_ptr<TOutputFolder> output_folder_;
  std::unique_ptr<TOpenFileLimit> file_limit_;
  std::unordered_map<std::string, Value> values_;
  struct KeyOfEntry {
    std::string_view operator()(const ValueEntry& entry) const { return entry.first; }
  };
  TStringIndex<ValueEntry, KeyOfEntry> index_;  // values_ as looked up for each record
  uint64_t use_clock_ = 0;                      // counts the values' uses
  std::list<OpenFile> open_;                    // open pieces, latest used first
  size_t value_bytes_ = 0;                      // bytes of the held values' texts
  size_t buffered_bytes_ = 0;                   // bytes in the values' buffers
  std::unordered_set<std::string> torn_;        // pieces holding part of a record

  // Options of the run.
  std::string source_name_;
  FileInfo source_info_;
  std::string ext_;
  std::string prefix_;  // the mark and header records every piece starts with
  int64_t header_records_ = 0;
  int64_t header_lines_ = 0;
  std::string line_end_ = "\r\n";
  char delimiter_ = ',';
  int64_t column_ = 0;
  int64_t max_lines_ = 0;  // 0: no limit
  bool keep_ends_ = false;
  Compression codec_ = Compression::kNone;
  size_t open_limit_ = kOpenPieces;
  size_t name_max_ = 255;

  // Progress.
  bool has_line_ = false;
  int64_t record_index_ = 0;
  int64_t extra_lines_ = 0;  // lines inside records beyond their first
  int64_t blank_lines_ = 0;  // skipped: no record
  bool empty_source_ = false;
  int64_t written_ = 0;
  int64_t file_count_ = 0;
  int64_t renamed_ = 0;
  std::string held_;     // the current record's bytes before its key is known
  std::string staging_;  // a plain piece's mark and header with its first records
};

}  // namespace lorvant
