// Pieces written compressed, as gzip or zstd, behind the WritableFile
// interface, so what writes them sees only text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "os/Env.h"
#include "textio/Compression.h"

namespace lorvant {

// A piece written compressed: what is appended goes through the codec into
// the file as one gzip member or zstd frame (with its checksum), gzip
// through ISA-L (its level 3, within a few percent of gzip's default
// size) and zstd at its tools' default level 3, so `gzip -dc` or
// `zstd -dc` gives exactly the bytes appended. With kEachAppend each append
// is written out whole before it returns (a flush point of the stream,
// which costs a few bytes), so what an append took is in the file,
// decodable, as it is with a plain file; with kAtClose, for a piece whose
// records count only once it is closed, the codec keeps what it may and
// zstd compresses on worker threads of its own, one per core. Only the
// stream's end waits for Close. The codec's state is made at the first
// append and freed at Close, on the thread that writes.
class TCompressingFile final : public WritableFile {
 public:
  class Encoder;  // one format's (CompressingFile.cpp)
  static constexpr size_t kOutputSize = 128 << 10;

  enum class Written { kEachAppend, kAtClose };

  // Writes into file, shown as display_name in errors; format is kGzip or
  // kZstd.
  TCompressingFile(std::unique_ptr<WritableFile> file, Compression format, std::string display_name,
                   Written written = Written::kEachAppend);
  ~TCompressingFile() override;
  TCompressingFile(const TCompressingFile&) = delete;
  TCompressingFile& operator=(const TCompressingFile&) = delete;

  // Compresses data and writes out all the codec gives for it. Throws
  // EWriteError as the file does, or when the codec fails.
  void Append(const char* data, size_t n) override;
  void Sync() override { file_->Sync(); }
  // Ends the stream, writes its rest and closes the file; throws as Append
  // and the file's Close do.
  void Close() override;
  FileInfo Info() override { return file_->Info(); }
  // Cuts the file under the stream; the stream cannot go on after it, and
  // Close then closes the file without ending the stream.
  bool CutBack(int64_t size) override;
  void StartWriteBack() override { file_->StartWriteBack(); }
  std::unique_ptr<WriteBack> WriteBackLater() override { return file_->WriteBackLater(); }

  // Bytes appended so far, before compression (written too, with
  // kEachAppend); may be read on any thread.
  int64_t PlainBytes() const { return plain_bytes_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<WritableFile> file_;
  const Compression format_;
  const std::string display_name_;
  const Written written_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<char[]> output_;
  bool closed_ = false;
  bool cut_ = false;
  std::atomic<int64_t> plain_bytes_{0};
};

}  // namespace lorvant
