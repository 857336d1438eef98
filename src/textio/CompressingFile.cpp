#include "textio/CompressingFile.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/Exception.h"
#include "textio/CodecCommon.h"

namespace lorvant {

namespace {
// A flush point after the input given, or the stream's end.
enum class EncodeMode { kContinue, kFlush, kEnd };
}  // namespace

// One format's encoder, driven by TCompressingFile.
class TCompressingFile::Encoder {
 public:
  virtual ~Encoder() = default;
  // Encodes what it can of *in (*in_left bytes) into *out (*out_left
  // bytes), moving both on. True when the mode's work is done: all input
  // taken and everything given out, up to the flush point or the end.
  // Throws Exception, its message the library's reason, when it fails.
  virtual bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left,
                      EncodeMode mode) = 0;
};

namespace {

// gzip through ISA-L's igzip at its highest level: output within a few
// percent of gzip's default level, made ten times as fast.
class GzipEncoder final : public TCompressingFile::Encoder {
 public:
  static constexpr uint32_t kLevel = 3;
  static constexpr size_t kLevelBuffer = ISAL_DEF_LVL3_DEFAULT;

  GzipEncoder() : level_buffer_(std::make_unique<uint8_t[]>(kLevelBuffer)) {
    isal_deflate_init(&zs_);
    zs_.level = kLevel;
    zs_.level_buf = level_buffer_.get();
    zs_.level_buf_size = kLevelBuffer;
    zs_.gzip_flag = IGZIP_GZIP;
  }

  bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left,
              EncodeMode mode) override {
    const uint32_t in_step = static_cast<uint32_t>(std::min(*in_left, k32BitStep));
    const uint32_t out_step = static_cast<uint32_t>(std::min(*out_left, k32BitStep));
    zs_.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(*in));
    zs_.avail_in = in_step;
    zs_.next_out = reinterpret_cast<uint8_t*>(*out);
    zs_.avail_out = out_step;
    zs_.flush = mode == EncodeMode::kFlush ? SYNC_FLUSH : NO_FLUSH;
    // The end is asked for only once all input is given.
    zs_.end_of_stream = mode == EncodeMode::kEnd && in_step == *in_left;
    const int rc = isal_deflate(&zs_);
    const size_t used = in_step - zs_.avail_in, made = out_step - zs_.avail_out;
    *in += used;
    *in_left -= used;
    *out += made;
    *out_left -= made;
    if (rc != COMP_OK) throw Exception("error " + std::to_string(rc));
    if (mode == EncodeMode::kEnd) return zs_.internal_state.state == ZSTATE_END;
    if (*in_left != 0) return false;
    // Room left over means all was given out; a flush may also end
    // exactly at the buffer's end.
    return zs_.avail_out != 0 ||
           (mode == EncodeMode::kFlush && zs_.internal_state.state == ZSTATE_NEW_HDR);
  }

 private:
  isal_zstream zs_{};
  std::unique_ptr<uint8_t[]> level_buffer_;
};

class ZstdEncoder final : public TCompressingFile::Encoder {
 public:
  static constexpr int kZstdJobSize = 1 << 20;

  explicit ZstdEncoder(int workers) : cs_(ZSTD_createCCtx()) {
    if (cs_ == nullptr) return;
    ZSTD_CCtx_setParameter(cs_, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(cs_, ZSTD_c_checksumFlag, 1);
    // A library built without threads refuses: it then compresses here.
    if (workers > 0 && !ZSTD_isError(ZSTD_CCtx_setParameter(cs_, ZSTD_c_nbWorkers, workers))) {
      // Jobs far smaller than its default, so a piece of a few MiB is
      // spread over the workers too.
      ZSTD_CCtx_setParameter(cs_, ZSTD_c_jobSize, kZstdJobSize);
    }
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(cs_); }

  bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left,
              EncodeMode mode) override {
    if (cs_ == nullptr) throw Exception("out of memory");
    ZSTD_inBuffer input{*in, *in_left, 0};
    ZSTD_outBuffer output{*out, *out_left, 0};
    const ZSTD_EndDirective directive = mode == EncodeMode::kContinue ? ZSTD_e_continue
                                        : mode == EncodeMode::kFlush  ? ZSTD_e_flush
                                                                      : ZSTD_e_end;
    const size_t rc = ZSTD_compressStream2(cs_, &output, &input, directive);
    *in += input.pos;
    *in_left -= input.pos;
    *out += output.pos;
    *out_left -= output.pos;
    if (ZSTD_isError(rc)) throw Exception(Reason(ZSTD_getErrorName(rc)));
    // Going on, the codec may keep what it took until more comes.
    return *in_left == 0 && (rc == 0 || mode == EncodeMode::kContinue);
  }

 private:
  ZSTD_CCtx* const cs_;
};

}  // namespace

TCompressingFile::TCompressingFile(std::unique_ptr<WritableFile> file, Compression format,
                                   std::string display_name, Written written)
    : file_(std::move(file)),
      format_(format),
      display_name_(std::move(display_name)),
      written_(written) {
  if (format != Compression::kGzip && format != Compression::kZstd) {
    throw Exception(std::string("Pieces cannot be written as ") + CompressionName(format));
  }
}

TCompressingFile::~TCompressingFile() = default;

namespace {

// Runs encoder over data[0, n) in mode until its work is done, writing
// what it gives out to file through buffer (kOutputSize bytes). Throws
// EWriteError as the file does, or naming display_name when the encoder
// fails.
void Pump(TCompressingFile::Encoder& encoder, char* buffer, const char* data, size_t n,
          EncodeMode mode, WritableFile& file, Compression format,
          const std::string& display_name) {
  char* out = buffer;
  size_t space = TCompressingFile::kOutputSize;
  while (true) {
    bool done = false;
    try {
      done = encoder.Encode(&data, &n, &out, &space, mode);
    } catch (const Exception& e) {
      throw EWriteError("Cannot write to file \"" + display_name + "\". The " +
                        CompressionName(format) + " compressor failed: " + e.Message() + ".");
    }
    if (done) break;
    if (space == 0) {
      file.Append(buffer, TCompressingFile::kOutputSize);
      out = buffer;
      space = TCompressingFile::kOutputSize;
    }
  }
  if (out > buffer) file.Append(buffer, static_cast<size_t>(out - buffer));
}

}  // namespace

void TCompressingFile::Append(const char* data, size_t n) {
  if (!encoder_) {
    if (format_ == Compression::kGzip) {
      encoder_ = std::make_unique<GzipEncoder>();
    } else {
      encoder_ = std::make_unique<ZstdEncoder>(
          written_ == Written::kAtClose ? static_cast<int>(std::thread::hardware_concurrency())
                                        : 0);
    }
    output_ = std::make_unique_for_overwrite<char[]>(kOutputSize);
  }
  if (n == 0) return;
  // Flushed where each append must be in the file: a later failure of the
  // file then loses none of this append's bytes.
  Pump(*encoder_, output_.get(), data, n,
       written_ == Written::kEachAppend ? EncodeMode::kFlush : EncodeMode::kContinue, *file_,
       format_, display_name_);
  plain_bytes_.fetch_add(static_cast<int64_t>(n), std::memory_order_release);
}

bool TCompressingFile::CutBack(int64_t size) {
  // The stream cannot go on from a cut: closing only closes the file.
  cut_ = true;
  return file_->CutBack(size);
}

void TCompressingFile::Close() {
  if (closed_) return;
  closed_ = true;
  if (cut_) {
    file_->Close();
    return;
  }
  // Even a piece given nothing is a whole stream, which the tools read.
  Append(nullptr, 0);
  Pump(*encoder_, output_.get(), nullptr, 0, EncodeMode::kEnd, *file_, format_, display_name_);
  encoder_.reset();
  output_.reset();
  file_->Close();
}

}  // namespace lorvant
