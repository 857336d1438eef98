// Compressed text: a source compressed with gzip, zstd, xz or bzip2, recognised by
// its first bytes and read as its text in one streaming pass behind the
// SequentialFile interface, so what reads it sees only text. Pieces are
// written compressed by textio/CompressingFile.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "os/Env.h"

namespace lorvant {

enum class Compression { kNone, kGzip, kZstd, kXz, kBzip2 };

// The format whose magic number starts head (at least its first 6 bytes
// when the file has them): a gzip member, a zstd frame (or a skippable
// one), an xz stream or a bzip2 stream; kNone for anything else.
Compression CompressionOfHead(std::string_view head);
// The name of a compressed or archive format this program does not read
// ("lz4", "7z", "zip", "lzip", "compress (.Z)", "lzma") whose magic number
// starts head; nullptr when there is none.
const char* UnreadableFormatOfHead(std::string_view head);
// "gzip", "zstd", "xz" or "bzip2"; "" for kNone.
const char* CompressionName(Compression format);
// The suffix a file of the format is given: ".gz", ".zst", ".xz", ".bz2";
// "" for kNone.
const char* CompressionSuffix(Compression format);
// name without a final compression suffix (.gz, .zst, .zstd, .xz or .bz2,
// in any letter case); name itself when it has none.
std::string WithoutCompressionSuffix(const std::string& name);

// Opens file_name for reading as text: a compressed file (told by its
// first bytes, read in place, never by its name) comes as the text it
// holds (TDecompressingFile); anything else as it is. With streams a pipe,
// FIFO or device is read too (Env::OpenStreamForRead), its first bytes
// given again after they told its format. Throws EFOpenError as
// Env::OpenForRead does, and EReadError when its first bytes cannot be
// read or tell a format this program does not read (an archive, lz4 …).
std::unique_ptr<SequentialFile> OpenTextFile(const std::string& file_name, bool streams = false);

// The text of a compressed file, decoded as it is read: every gzip member
// and every zstd frame, xz or bzip2 stream in turn, to the file's end.
// Memory is bounded: an input buffer and the decoder's window (at most 128
// MiB, zstd's own default limit; gzip needs 32 KiB, bzip2 under 4 MiB).
class TDecompressingFile final : public SequentialFile {
 public:
  class Decoder;  // one format's (Compression.cpp)
  static constexpr size_t kInputSize = 128 << 10;
  static constexpr int kMaxWindowLog = 27;  // 128 MiB

  // Reads the compressed file `file` of format (not kNone) from its start.
  TDecompressingFile(std::unique_ptr<SequentialFile> file, Compression format);
  ~TDecompressingFile() override;
  TDecompressingFile(const TDecompressingFile&) = delete;
  TDecompressingFile& operator=(const TDecompressingFile&) = delete;

  // Fills buf with up to n bytes of text; 0 only at the end of the last
  // stream. Throws EReadError: the file's own read error, or ("The gzip
  // stream is damaged: <why>.") a stream that is corrupt or cut short, or
  // data after a stream that is none.
  size_t Read(char* buf, size_t n) override;
  // The compressed file's identity, time and size.
  FileInfo Info() override { return file_->Info(); }
  // Asked of the compressed file, whose offsets these are.
  bool InMemory(int64_t offset) override { return file_->InMemory(offset); }
  void DropBehind(int64_t lag) override { file_->DropBehind(lag); }

  Compression Format() const { return format_; }
  // Bytes of the compressed file decoded so far: how far through the file
  // the reading has come.
  int64_t CompressedRead() const { return consumed_; }

 private:
  std::unique_ptr<SequentialFile> file_;
  const Compression format_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<unsigned char[]> input_;
  size_t in_begin_ = 0;
  size_t in_end_ = 0;
  bool file_ended_ = false;    // a read of the file gave nothing
  bool stream_ended_ = false;  // the last stream is decoded and given out
  int64_t consumed_ = 0;
};

}  // namespace lorvant
