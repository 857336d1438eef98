#include "textio/Compression.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#include "base/Exception.h"

namespace lorvant {
namespace {

// zlib and ISA-L count in 32-bit units: larger requests go in steps.
constexpr size_t k32BitStep = size_t{1} << 30;
constexpr uint64_t kMaxWindow = uint64_t{1} << TDecompressingFile::kMaxWindowLog;

[[noreturn]] void Damaged(Compression format, const std::string& why) {
  throw EReadError(std::string("The ") + CompressionName(format) + " stream is damaged: " + why +
                   ".");
}

[[noreturn]] void TooLarge(Compression format) {
  throw EReadError(std::string("The ") + CompressionName(format) + " stream needs more than " +
                   std::to_string(kMaxWindow >> 20) + " MiB of memory to be read.");
}

// A library's reason as the middle of a sentence.
std::string Reason(const char* text) {
  std::string why = text != nullptr && *text != '\0' ? text : "invalid data";
  why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  while (!why.empty() && why.back() == '.') why.pop_back();
  return why;
}

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

Compression CompressionOfHead(std::string_view head) {
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts("\x1F\x8B")) return Compression::kGzip;
  if (starts("\x28\xB5\x2F\xFD")) return Compression::kZstd;
  // A skippable frame: 50..5F 2A 4D 18 (pzstd starts with one).
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
      head.substr(1, 3) == "\x2A\x4D\x18") {
    return Compression::kZstd;
  }
  if (starts(std::string_view("\xFD"
                              "7zXZ\0",
                              6)))
    return Compression::kXz;
  // "BZh" and the block size, 1 to 9 (hundreds of kB).
  if (starts("BZh") && head.size() >= 4 && head[3] >= '1' && head[3] <= '9') {
    return Compression::kBzip2;
  }
  return Compression::kNone;
}

const char* UnreadableFormatOfHead(std::string_view head) {
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts("\x04\x22\x4D\x18") || starts("\x02\x21\x4C\x18")) return "lz4";
  if (starts("7z\xBC\xAF\x27\x1C")) return "7z";
  if (starts("PK\x03\x04") || starts("PK\x05\x06") || starts("PK\x07\x08")) return "zip";
  if (starts("LZIP")) return "lzip";
  if (starts("\x1F\x9D")) return "compress (.Z)";
  // lzma_alone: properties byte 0x5D (the one every tool writes), then a
  // dictionary size whose low bytes are zero for any usual size.
  if (starts(std::string_view("\x5D\x00\x00", 3))) return "lzma";
  return nullptr;
}

const char* CompressionName(Compression format) {
  switch (format) {
    case Compression::kGzip:
      return "gzip";
    case Compression::kZstd:
      return "zstd";
    case Compression::kXz:
      return "xz";
    case Compression::kBzip2:
      return "bzip2";
    case Compression::kNone:
      break;
  }
  return "";
}

const char* CompressionSuffix(Compression format) {
  switch (format) {
    case Compression::kGzip:
      return ".gz";
    case Compression::kZstd:
      return ".zst";
    case Compression::kXz:
      return ".xz";
    case Compression::kBzip2:
      return ".bz2";
    case Compression::kNone:
      break;
  }
  return "";
}

std::string WithoutCompressionSuffix(const std::string& name) {
  for (std::string_view suffix : {".gz", ".zst", ".zstd", ".xz", ".bz2"}) {
    if (EndsWithNoCase(name, suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

namespace {

// A stream whose first bytes were read to tell its format: they come
// first, then the rest of the stream.
class HeadFirstFile final : public SequentialFile {
 public:
  HeadFirstFile(std::string head, std::unique_ptr<SequentialFile> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}
  size_t Read(char* buf, size_t n) override {
    if (given_ < head_.size()) {
      const size_t take = std::min(n, head_.size() - given_);
      std::memcpy(buf, head_.data() + given_, take);
      given_ += take;
      return take;
    }
    return rest_->Read(buf, n);
  }
  FileInfo Info() override { return rest_->Info(); }

 private:
  const std::string head_;
  size_t given_ = 0;
  std::unique_ptr<SequentialFile> rest_;
};

}  // namespace

std::unique_ptr<SequentialFile> OpenTextFile(const std::string& file_name, bool streams) {
  std::unique_ptr<SequentialFile> file = streams ? Env::Default()->OpenStreamForRead(file_name)
                                                 : Env::Default()->OpenForRead(file_name);
  char head[6];
  size_t got = 0;
  if (file->SupportsReadAt()) {
    // Read in place, so a plain file is read from its start as ever.
    while (got < sizeof(head)) {
      const size_t n = file->ReadAt(head + got, sizeof(head) - got, static_cast<int64_t>(got));
      if (n == 0) break;
      got += n;
    }
  } else {
    got = ReadFully(*file, head, sizeof(head));
    file = std::make_unique<HeadFirstFile>(std::string(head, got), std::move(file));
  }
  const std::string_view head_read(head, got);
  const Compression format = CompressionOfHead(head_read);
  if (format == Compression::kNone) {
    // Its bytes are no text: splitting them would give pieces of garbage.
    if (const char* other = UnreadableFormatOfHead(head_read)) {
      throw EReadError("\"" + file_name + "\" is " + other +
                       " data, which this program cannot read; decompress it first (to a file, "
                       "or piped in as -).");
    }
    return file;
  }
  return std::make_unique<TDecompressingFile>(std::move(file), format);
}

// ---- Decoding

// One format's decoder, driven by TDecompressingFile::Read.
class TDecompressingFile::Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes what it can of in[0, in_size) into out[0, out_size): *used
  // input bytes, *made output bytes. `last`: no input follows. True once
  // the whole file is decoded and given out. Throws EReadError for data
  // that cannot be decoded.
  virtual bool Decode(const unsigned char* in, size_t in_size, bool last, unsigned char* out,
                      size_t out_size, size_t* used, size_t* made) = 0;
};

namespace {

// gzip members, one after another until the input ends, through ISA-L's
// inflate: several times as fast as zlib's, checking the same trailer.
class GzipDecoder final : public TDecompressingFile::Decoder {
 public:
  GzipDecoder() : st_(std::make_unique<inflate_state>()) { Start(); }

  bool Decode(const unsigned char* in, size_t in_size, bool last, unsigned char* out,
              size_t out_size, size_t* used, size_t* made) override {
    *used = *made = 0;
    if (member_ended_) {
      if (in_size == 0) return last;
      // More follows a member: another member, or damage.
      Start();
      following_ = true;
    }
    st_->next_in = const_cast<uint8_t*>(in);
    st_->avail_in = static_cast<uint32_t>(std::min(in_size, k32BitStep));
    st_->next_out = out;
    st_->avail_out = static_cast<uint32_t>(std::min(out_size, k32BitStep));
    const uint32_t in_before = st_->avail_in, out_before = st_->avail_out;
    const int rc = isal_inflate(st_.get());
    *used = in_before - st_->avail_in;
    *made = out_before - st_->avail_out;
    member_in_ += *used;
    member_out_ += *made;
    if (rc == ISAL_DECOMP_OK || rc == ISAL_END_INPUT || rc == ISAL_OUT_OVERFLOW) {
      if (st_->block_state == ISAL_BLOCK_FINISH) {
        member_ended_ = true;
        return last && *used == in_size;
      }
      // What follows a member, too short for a member's header, is none.
      if (following_ && last && *used == in_size && member_in_ < kHeaderSize) {
        Damaged(Compression::kGzip, "what follows its end is no gzip data");
      }
      return false;  // no progress possible now: the caller tells why
    }
    if (rc == ISAL_NEED_DICT) Damaged(Compression::kGzip, "it asks for a preset dictionary");
    if (following_ && member_out_ == 0 &&
        (rc == ISAL_INVALID_WRAPPER || rc == ISAL_UNSUPPORTED_METHOD)) {
      Damaged(Compression::kGzip, "what follows its end is no gzip data");
    }
    Damaged(Compression::kGzip, Why(rc));
  }

 private:
  static constexpr size_t kHeaderSize = 10;

  void Start() {
    isal_inflate_init(st_.get());
    st_->crc_flag = ISAL_GZIP;
    member_ended_ = false;
    member_in_ = member_out_ = 0;
  }

  static std::string Why(int rc) {
    switch (rc) {
      case ISAL_INVALID_BLOCK:
        return "invalid block type";
      case ISAL_INVALID_SYMBOL:
        return "invalid code";
      case ISAL_INVALID_LOOKBACK:
        return "invalid distance too far back";
      case ISAL_INVALID_WRAPPER:
        return "incorrect header check";
      case ISAL_UNSUPPORTED_METHOD:
        return "unknown compression method";
      case ISAL_INCORRECT_CHECKSUM:
        return "incorrect data check";
      default:
        return "invalid data";
    }
  }

  std::unique_ptr<inflate_state> st_;  // large: kept off the stack
  bool member_ended_ = false;
  bool following_ = false;  // the current member is not the first
  uint64_t member_in_ = 0;  // the current member's bytes taken and given
  uint64_t member_out_ = 0;
};

// zstd frames (and skippable frames), one after another: the library goes
// on to the next frame by itself.
class ZstdDecoder final : public TDecompressingFile::Decoder {
 public:
  ZstdDecoder() : ds_(ZSTD_createDCtx()) {
    if (ds_ == nullptr) throw EReadError("Out of memory.");
    ZSTD_DCtx_setParameter(ds_, ZSTD_d_windowLogMax, TDecompressingFile::kMaxWindowLog);
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(ds_); }

  bool Decode(const unsigned char* in, size_t in_size, bool last, unsigned char* out,
              size_t out_size, size_t* used, size_t* made) override {
    *used = *made = 0;
    if (in_size == 0 && last && frame_done_) return true;
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    const size_t rc = ZSTD_decompressStream(ds_, &output, &input);
    *used = input.pos;
    *made = output.pos;
    if (ZSTD_isError(rc)) {
      if (ZSTD_getErrorCode(rc) == ZSTD_error_frameParameter_windowTooLarge) {
        TooLarge(Compression::kZstd);
      }
      Damaged(Compression::kZstd, Reason(ZSTD_getErrorName(rc)));
    }
    // 0: a frame is decoded and given out whole.
    frame_done_ = rc == 0;
    return frame_done_ && last && input.pos == in_size;
  }

 private:
  ZSTD_DCtx* const ds_;
  bool frame_done_ = false;
};

// xz streams, one after another (with their padding).
class XzDecoder final : public TDecompressingFile::Decoder {
 public:
  XzDecoder() {
    if (lzma_stream_decoder(&strm_, kMaxWindow, LZMA_CONCATENATED) != LZMA_OK) {
      throw EReadError("Out of memory.");
    }
  }
  ~XzDecoder() override { lzma_end(&strm_); }

  bool Decode(const unsigned char* in, size_t in_size, bool last, unsigned char* out,
              size_t out_size, size_t* used, size_t* made) override {
    strm_.next_in = in;
    strm_.avail_in = in_size;
    strm_.next_out = out;
    strm_.avail_out = out_size;
    const lzma_ret rc = lzma_code(&strm_, last ? LZMA_FINISH : LZMA_RUN);
    *used = in_size - strm_.avail_in;
    *made = out_size - strm_.avail_out;
    switch (rc) {
      case LZMA_STREAM_END:
        return true;
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress possible now: the caller tells why
        return false;
      case LZMA_MEMLIMIT_ERROR:
        TooLarge(Compression::kXz);
      case LZMA_MEM_ERROR:
        throw EReadError("Out of memory.");
      case LZMA_OPTIONS_ERROR:
        Damaged(Compression::kXz, "it uses options this program cannot read");
      case LZMA_FORMAT_ERROR:
        Damaged(Compression::kXz, "its header is not an xz header");
      default:
        Damaged(Compression::kXz, "the compressed data is corrupt");
    }
  }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

// bzip2 streams, one after another, as bzip2 itself writes them for a
// file compressed in parallel or joined with cat.
class Bzip2Decoder final : public TDecompressingFile::Decoder {
 public:
  Bzip2Decoder() { Start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

  bool Decode(const unsigned char* in, size_t in_size, bool last, unsigned char* out,
              size_t out_size, size_t* used, size_t* made) override {
    *used = *made = 0;
    if (stream_ended_) {
      if (in_size == 0) return last;
      // More follows a stream: another stream, or damage.
      BZ2_bzDecompressEnd(&bz_);
      bz_ = bz_stream{};
      Start();
      stream_ended_ = false;
      following_ = true;
    }
    // bzlib counts in 32-bit units too.
    const unsigned in_step = static_cast<unsigned>(std::min(in_size, k32BitStep));
    const unsigned out_step = static_cast<unsigned>(std::min(out_size, k32BitStep));
    bz_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    bz_.avail_in = in_step;
    bz_.next_out = reinterpret_cast<char*>(out);
    bz_.avail_out = out_step;
    const int rc = BZ2_bzDecompress(&bz_);
    *used = in_step - bz_.avail_in;
    *made = out_step - bz_.avail_out;
    switch (rc) {
      case BZ_STREAM_END:
        stream_ended_ = true;
        // The end mark may come from bits taken before: go on to what
        // follows, so a call that ends a stream is never one of no progress.
        if (*used == 0 && *made == 0 && in_size > 0) {
          return Decode(in, in_size, last, out, out_size, used, made);
        }
        return last && *used == in_size;
      case BZ_OK:
        return false;
      case BZ_MEM_ERROR:
        throw EReadError("Out of memory.");
      case BZ_DATA_ERROR_MAGIC:  // only ever at a stream's start
        if (following_) Damaged(Compression::kBzip2, "what follows its end is no bzip2 data");
        Damaged(Compression::kBzip2, "its header is not a bzip2 header");
      default:
        Damaged(Compression::kBzip2, "the compressed data is corrupt");
    }
  }

 private:
  void Start() {
    if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) throw EReadError("Out of memory.");
  }

  bz_stream bz_{};
  bool stream_ended_ = false;
  bool following_ = false;  // the current stream is not the first
};

}  // namespace

TDecompressingFile::TDecompressingFile(std::unique_ptr<SequentialFile> file, Compression format)
    : file_(std::move(file)), format_(format), input_(new unsigned char[kInputSize]) {
  switch (format) {
    case Compression::kGzip:
      decoder_ = std::make_unique<GzipDecoder>();
      break;
    case Compression::kZstd:
      decoder_ = std::make_unique<ZstdDecoder>();
      break;
    case Compression::kXz:
      decoder_ = std::make_unique<XzDecoder>();
      break;
    case Compression::kBzip2:
      decoder_ = std::make_unique<Bzip2Decoder>();
      break;
    case Compression::kNone:
      throw Exception("A decompressing file needs a format");
  }
}

TDecompressingFile::~TDecompressingFile() = default;

size_t TDecompressingFile::Read(char* buf, size_t n) {
  auto* out = reinterpret_cast<unsigned char*>(buf);
  size_t given = 0;
  while (given < n && !stream_ended_) {
    if (in_begin_ == in_end_ && !file_ended_) {
      in_begin_ = 0;
      in_end_ = file_->Read(reinterpret_cast<char*>(input_.get()), kInputSize);
      file_ended_ = in_end_ == 0;
    }
    size_t used = 0, made = 0;
    stream_ended_ = decoder_->Decode(input_.get() + in_begin_, in_end_ - in_begin_, file_ended_,
                                     out + given, n - given, &used, &made);
    in_begin_ += used;
    consumed_ += static_cast<int64_t>(used);
    given += made;
    if (used == 0 && made == 0 && !stream_ended_) {
      // Nothing more comes, and the decoder still waits for its end.
      if (file_ended_) Damaged(format_, "it is cut short");
      if (in_begin_ < in_end_) Damaged(format_, "it cannot be decoded");
    }
  }
  return given;
}

// ---- Encoding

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
  // Returns the library's reason in *error when it fails.
  virtual bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left,
                      EncodeMode mode, std::string* error) = 0;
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

  bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left, EncodeMode mode,
              std::string* error) override {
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
    if (rc != COMP_OK) {
      *error = "error " + std::to_string(rc);
      return false;
    }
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

  bool Encode(const char** in, size_t* in_left, char** out, size_t* out_left, EncodeMode mode,
              std::string* error) override {
    if (cs_ == nullptr) {
      *error = "out of memory";
      return false;
    }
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
    if (ZSTD_isError(rc)) {
      *error = Reason(ZSTD_getErrorName(rc));
      return false;
    }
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
    std::string error;
    const bool done = encoder.Encode(&data, &n, &out, &space, mode, &error);
    if (!error.empty()) {
      throw EWriteError("Cannot write to file \"" + display_name + "\". The " +
                        CompressionName(format) + " compressor failed: " + error + ".");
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
