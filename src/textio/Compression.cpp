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
#include "textio/CodecCommon.h"

namespace lorvant {
namespace {

constexpr uint64_t kMaxWindow = uint64_t{1} << TDecompressingFile::kMaxWindowLog;

[[noreturn]] void Damaged(Compression format, const std::string& why) {
  throw EReadError(std::string("The ") + CompressionName(format) + " stream is damaged: " + why +
                   ".");
}

[[noreturn]] void TooLarge(Compression format) {
  throw EReadError(std::string("The ") + CompressionName(format) + " stream needs more than " +
                   std::to_string(kMaxWindow >> 20) + " MiB of memory to be read.");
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

}  // namespace lorvant
