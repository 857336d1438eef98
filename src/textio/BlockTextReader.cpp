/*
 * Reads a file through one buffer window [begin_, end_), whose file offset is buf_offset_. Open
 * reads a first block so the layout (mark, byte or UTF-16 units) is known before any line is
 * taken. NextPart finds line ends and makes current_ a view into the buffer. Fill slides the
 * unread tail to the front and reads more; it moves the bytes, so views handed out earlier are
 * valid only until the next read. The bulk paths advance begin_ over runs of whole lines without
 * setting current_, and only between complete lines. For compressed files, each read records
 * paired text and stored ranges for StoredPosition.
 */
#include "textio/BlockTextReader.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/Unicode.h"
#include "log/Log.h"
#include "os/Env.h"
#include "textio/CsvFields.h"
#include "textio/LineScan.h"

namespace lorvant {

// Block sizes below 16 become 16, and others lose their low bit to become even; max_buffer is at
// least the block size and is even too. Example: (1001, 100) gives a block of 1000 and a maximum
// of 1000.
TBlockTextReader::TBlockTextReader(size_t block_size, size_t max_buffer)
    : block_size_(block_size < 16 ? 16 : block_size & ~size_t{1}),
      max_buffer_(max_buffer < block_size_ ? block_size_ : max_buffer & ~size_t{1}) {}

TBlockTextReader::~TBlockTextReader() = default;

void TBlockTextReader::Open(const std::string& file_name, bool streams) {
  Close();
  file_name_ = file_name;
  file_ = OpenTextFile(file_name, streams);
  decompressing_ = dynamic_cast<TDecompressingFile*>(file_.get());
  file_info_ = file_->Info();
  file_size_ = file_info_.size;
  // A file that says it is empty may hold bytes all the same (the kernel's
  // own files do): its size tells nothing, so it is read to its end. Nor
  // does a compressed file's size tell its text's.
  size_known_ = file_size_ > 0 && decompressing_ == nullptr;
  // INT64_MAX marks an unknown size; Fill later sets remaining_ to 0 when a read comes back short.
  remaining_ = size_known_ ? file_size_ : INT64_MAX;
  buf_offset_ = 0;
  text_from_ = text_to_ = stored_from_ = stored_to_ = 0;
  // The buffer is reused across Opens only while its capacity is still the block size; a buffer
  // grown by a long line is replaced.
  if (!buf_ || cap_ != block_size_) {
    cap_ = block_size_;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
  }
  begin_ = end_ = 0;
  next_cr_ = kUnknown;
  next_stop_ = kUnknown;
  current_ = {};
  complete_ = true;
  line_end_size_ = 0;
  Fill();
  // The layout sees the first block read; the total is the file's size when known, otherwise the
  // bytes actually read.
  layout_ = DetectTextLayout(std::string_view(buf_.get(), end_),
                             size_known_ ? file_size_ : static_cast<int64_t>(end_));
  // Lines start after the mark, so no line includes it and Position begins at the mark's size.
  begin_ = layout_.bom.size();
  // A file holding only its mark has one empty line, as the counter says.
  mark_only_line_ = !layout_.bom.empty() && remaining_ == 0 && end_ == begin_;
  SetEncoding(kEncodingAutoDetect);
}

void TBlockTextReader::SetEncoding(const std::string& name) {
  encoding_name_ = name.empty() || name == kEncodingAutoDetect ? layout_.encoding_name : name;
  TLog::Global()->Debug("BlockTextReader EncodingName " + encoding_name_);
}

// Example: text 1000 to 3000 decoded from stored bytes 200 to 600; at 2000 this gives 200 + 400 *
// 1000 / 2000 = 400.
int64_t TBlockTextReader::StoredPosition() const {
  const int64_t at = Position();
  if (decompressing_ == nullptr) return at;
  if (at >= text_to_) return stored_to_;
  if (at <= text_from_) return stored_from_;
  return stored_from_ + (stored_to_ - stored_from_) * (at - text_from_) / (text_to_ - text_from_);
}

Compression TBlockTextReader::FileCompression() const {
  return decompressing_ != nullptr ? decompressing_->Format() : Compression::kNone;
}

void TBlockTextReader::Close() {
  decompressing_ = nullptr;
  file_.reset();
  current_ = {};
}

// Every cached offset (next_cr_, next_stop_) is reset below, because compaction and new data
// change what lies after begin_.
bool TBlockTextReader::Fill() {
  if (remaining_ == 0 || !file_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    buf_offset_ += static_cast<int64_t>(begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The capacity doubles up to max_buffer_. Once it is there, NextPart hands out parts instead of
  // calling Fill with a full buffer.
  if (end_ == cap_) {  // one line fills the buffer: make room for more of it
    size_t new_cap = std::min(cap_ * 2, max_buffer_);
    auto bigger = std::make_unique_for_overwrite<char[]>(new_cap);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    cap_ = new_cap;
  }
  next_cr_ = kUnknown;
  next_stop_ = kUnknown;
  size_t want = cap_ - end_;
  // A known size caps the read, so a file is read exactly to the size it reported at Open.
  if (static_cast<int64_t>(want) > remaining_) want = static_cast<size_t>(remaining_);
  size_t got = 0;
  if (decompressing_ != nullptr) {
    // The compressed count is taken before and after the read, pairing the text range with the
    // stored bytes that produced it.
    text_from_ = buf_offset_ + static_cast<int64_t>(end_);
    stored_from_ = decompressing_->CompressedRead();
  }
  try {
    got = ReadFully(*file_, buf_.get() + end_, want);
    if (got < want && size_known_) throw EReadError();  // the file shrank while being read
  } catch (const EReadError& e) {
    // An error carrying a system number is rethrown as it is; others, including the shrink case
    // above, are rethrown with the file's name.
    if (e.ErrorNumber() != 0) throw;  // the system's error names the file already
    throw EReadError("Cannot read file \"" + file_name_ + "\". " + e.Message());
  }
  end_ += got;
  if (decompressing_ != nullptr) {
    text_to_ = buf_offset_ + static_cast<int64_t>(end_);
    stored_to_ = decompressing_->CompressedRead();
  }
  // For an unknown size, a short read means the end: want 4096 and got 100 sets remaining_ to 0,
  // while a full read keeps it unknown.
  remaining_ = size_known_ ? remaining_ - static_cast<int64_t>(got) : got < want ? 0 : INT64_MAX;
  return true;
}

// next_cr_ is reused while it is still at or after begin_; the LF search covers only the bytes
// before it, so whichever of LF or CR comes first ends the line. Example: "ab\r\ncd" gives a term
// of 2 and a length of 2.
void TBlockTextReader::FindByteLineEnd(size_t* term, size_t* term_len) {
  char* base = buf_.get();
  if (next_cr_ == kUnknown || next_cr_ < begin_) {
    const void* cr = std::memchr(base + begin_, '\r', end_ - begin_);
    next_cr_ = cr ? static_cast<const char*>(cr) - base : end_;
  }
  const void* lf = std::memchr(base + begin_, '\n', next_cr_ - begin_);
  if (lf != nullptr) {
    *term = static_cast<const char*>(lf) - base;
    *term_len = 1;
    return;
  }
  *term = next_cr_;
  if (next_cr_ == end_) {
    *term_len = 0;
  } else if (next_cr_ + 1 < end_) {
    *term_len = base[next_cr_ + 1] == '\n' ? 2 : 1;
  } else {
    *term_len = remaining_ == 0 ? 1 : 0;  // CR at the buffer's end: LF may follow
  }
}

// Scans two bytes per unit from begin_; a trailing odd byte is not examined until more data
// arrives. A CR needs four bytes from its start to tell CR LF from a lone CR.
void TBlockTextReader::FindUnitLineEnd(size_t* term, size_t* term_len) {
  const auto* p = reinterpret_cast<const unsigned char*>(buf_.get());
  const bool be = layout_.unit == LineUnit::kUtf16BE;
  auto unit = [&](size_t i) -> unsigned { return Utf16Unit(p + i, be); };
  size_t i = begin_;
  for (; i + 1 < end_; i += 2) {
    unsigned u = unit(i);
    if (u == 0x0A) {
      *term = i;
      *term_len = 2;
      return;
    }
    if (u == 0x0D) {
      *term = i;
      if (i + 3 < end_) {
        *term_len = unit(i + 2) == 0x0A ? 4 : 2;
      } else {
        *term_len = remaining_ == 0 ? 2 : 0;
      }
      return;
    }
  }
  *term = end_;
  *term_len = 0;
}

void TBlockTextReader::FindLineEnd(size_t* term, size_t* term_len) {
  if (layout_.unit == LineUnit::kByte) {
    FindByteLineEnd(term, term_len);
  } else {
    FindUnitLineEnd(term, term_len);
  }
}

// Any parts left of an unfinished line are consumed before the next line is taken.
bool TBlockTextReader::ReadLine() {
  while (!complete_) ReadMore();
  if (mark_only_line_) {
    mark_only_line_ = false;
    current_ = std::string_view(buf_.get() + begin_, 0);
    line_end_size_ = 0;
    return true;
  }
  return NextPart();
}

void TBlockTextReader::ReadMore() {
  if (complete_) return;
  if (!NextPart()) {  // a part ended the buffer and nothing followed: done
    complete_ = true;
    line_end_size_ = 0;
  }
}

// The loop alternates searching and refilling until a complete line end is found or the input
// ends.
bool TBlockTextReader::NextPart() {
  while (true) {
    size_t term, term_len;
    FindLineEnd(&term, &term_len);
    if (term_len > 0) {
      current_ = std::string_view(buf_.get() + begin_, term - begin_);
      begin_ = term + term_len;
      complete_ = true;
      line_end_size_ = term_len;
      return true;
    }
    if (remaining_ == 0 || !file_) break;
    // term here is either end_ or a CR whose LF is not yet read; leaving begin_ at term lets that
    // CR be examined again with what follows.
    if (begin_ == 0 && end_ == cap_ && cap_ >= max_buffer_) {
      // The line fills the whole buffer: hand out what is certain to be
      // line bytes (up to a CR that may begin its end) and go on later.
      current_ = std::string_view(buf_.get(), term);
      begin_ = term;
      complete_ = false;
      return true;
    }
    Fill();
  }
  if (begin_ < end_) {  // the last line has no line end
    current_ = std::string_view(buf_.get() + begin_, end_ - begin_);
    begin_ = end_;
    complete_ = true;
    line_end_size_ = 0;
    return true;
  }
  current_ = std::string_view(buf_.get() + begin_, 0);
  complete_ = true;
  line_end_size_ = 0;
  return false;
}

// Works only on the bytes after begin_ and changes nothing; a CR or LF ends the record only when
// CsvRecordGoesOn says the quoted state is closed.
int64_t TBlockTextReader::PeekRecordRest(size_t* last_end) const {
  if (layout_.unit != LineUnit::kByte || !complete_) return -1;
  const char* p = buf_.get();
  CsvState state = CsvState::kQuoted;  // the current line ended inside a quoted field
  for (size_t i = begin_; i < end_; ++i) {
    const char c = p[i];
    if (c != '\n' && c != '\r') {
      state = CsvStep(state, static_cast<unsigned char>(c));
    } else if (!CsvRecordGoesOn(state)) {
      // A CR at the buffer's end with more to read may be half of CR LF, so the answer waits.
      if (c == '\r' && i + 1 == end_ && remaining_ > 0) return -1;  // its LF may follow
      *last_end = c == '\r' && i + 1 < end_ && p[i + 1] == '\n' ? 2 : 1;
      return static_cast<int64_t>(i - begin_);
    }
  }
  if (!CsvRecordGoesOn(state) && remaining_ == 0) {  // the last line, without an end
    *last_end = 0;
    return static_cast<int64_t>(end_ - begin_);
  }
  return -1;
}

// The stop position is cached like next_cr_ and found again only once begin_ has passed it.
size_t TBlockTextReader::BulkAvailable() {
  if (bulk_stop_ < 0) return end_ - begin_;
  if (next_stop_ == kUnknown || next_stop_ < begin_) {
    const void* stop = std::memchr(buf_.get() + begin_, bulk_stop_, end_ - begin_);
    next_stop_ = stop ? static_cast<const char*>(stop) - buf_.get() : end_;
  }
  return next_stop_ - begin_;
}

int64_t TBlockTextReader::ScanBulkLines(const char* p, size_t n, int64_t max_lines, bool any_end,
                                        size_t* used) {
  if (!any_end) return ScanCrLfLines(p, n, max_lines, used);
  // A CR as the last byte scanned ends a line only when nothing follows it.
  const bool at_end = remaining_ == 0 && p + n == buf_.get() + end_;
  return ScanAnyLines(p, n, max_lines, at_end, used);
}

// Nothing is copied: the caller can read the range from *offset again through SharedFile. A
// negative max_bytes takes nothing.
int64_t TBlockTextReader::SkipCrLfLines(int64_t max_lines, int64_t* offset, int64_t* size,
                                        int64_t max_bytes, bool any_end) {
  if (!complete_ || mark_only_line_ || layout_.unit != LineUnit::kByte) return 0;
  size_t n = BulkAvailable();
  if (max_bytes < static_cast<int64_t>(n)) n = max_bytes < 0 ? 0 : static_cast<size_t>(max_bytes);
  size_t used = 0;
  const int64_t lines = ScanBulkLines(buf_.get() + begin_, n, max_lines, any_end, &used);
  *offset = buf_offset_ + static_cast<int64_t>(begin_);
  *size = static_cast<int64_t>(used);
  begin_ += used;
  return lines;
}

int64_t TBlockTextReader::CopyLfLines(int64_t max_lines, char* out, size_t cap, size_t* written,
                                      bool* full) {
  *written = 0;
  *full = false;
  if (!complete_ || mark_only_line_ || layout_.unit != LineUnit::kByte) return 0;
  // Only the stretch before the next CR holds lines that end in an LF alone.
  if (next_cr_ == kUnknown || next_cr_ < begin_) {
    const void* cr = std::memchr(buf_.get() + begin_, '\r', end_ - begin_);
    next_cr_ = cr ? static_cast<const char*>(cr) - buf_.get() : end_;
  }
  const size_t n = std::min(next_cr_ - begin_, BulkAvailable());
  size_t used = 0;
  const int64_t lines =
      CopyLfLinesAsCrLf(buf_.get() + begin_, n, max_lines, out, cap, &used, written, full);
  begin_ += used;
  return lines;
}

int64_t TBlockTextReader::CopyCrLfLines(int64_t max_lines, char* out, size_t cap, size_t* written,
                                        bool* full, bool any_end) {
  *written = 0;
  *full = false;
  // Example: avail 500, cap 300, 2 lines taken, max_lines 10: *full is true because more was ready
  // than fit.
  if (!complete_ || mark_only_line_ || layout_.unit != LineUnit::kByte) return 0;
  const size_t avail = BulkAvailable();
  size_t used = 0;
  const int64_t lines =
      ScanBulkLines(buf_.get() + begin_, std::min(avail, cap), max_lines, any_end, &used);
  // ScanBulkLines kept used within min(avail, cap), so the copy fits out.
  std::memcpy(out, buf_.get() + begin_, used);
  begin_ += used;
  *written = used;
  *full = lines < max_lines && avail > cap;
  return lines;
}

std::string TBlockTextReader::CurrentLine() const {
  // For UTF-8, an empty decode of non-empty bytes counts as a failure and is replaced by the
  // never-failing sanitizer.
  if (encoding_name_ == kEncodingUtf8) {
    std::string text = DecodeBytes(current_, encoding_name_);
    if (text.empty() && !current_.empty()) return SanitizeUtf8(current_);
    return text;
  }
  return DecodeBytes(current_, encoding_name_);
}

}  // namespace lorvant
