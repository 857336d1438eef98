// How a split reads its source and writes its pieces, chosen from what is
// known of the source before the first line is read. The choice is a pure
// function, so it is tested apart from the page cache that informs it.
#pragma once

#include <cstdint>

namespace lorvant {

// What the split knows of its source when it chooses its I/O.
struct TSourceFacts {
  int64_t size = 0;  // bytes; 0 also for a file that reports no size
  // Its bytes are in the page cache now (sampled across the file).
  bool in_memory = false;
  // Bytes the page cache can hold for this run (MemoryForCaching).
  int64_t memory_for_caching = INT64_MAX;
  // Positioned reads work on it, as kernel copies need.
  bool supports_read_at = false;
  // It is compressed: its bytes on disk are not its text.
  bool compressed = false;
  // The pieces are written compressed: they hold no byte range of it.
  bool pieces_compressed = false;
  // A file server copies its ranges (SequentialFile::ServerSideCopies).
  bool server_side_copies = false;
};

// The I/O a split run uses.
struct TSplitIo {
  // Pieces created ahead of the loop by default, and when the source comes
  // from storage.
  static constexpr int kPiecesAhead = 4;
  static constexpr int kPiecesAheadFromStorage = 16;
  // How far behind the scan a dropped source leaves the page cache: well
  // clear of the pages that start its read-ahead.
  static constexpr int64_t kDropLag = 12 << 20;

  // Unchanged lines go out as source ranges the kernel copies (while the
  // source can be held as it is), else from the scan's buffers.
  bool kernel_copies = false;
  // The source's pages leave the page cache kDropLag behind the scan.
  bool drop_behind = false;
  // Each piece is handed to storage as it closes.
  bool write_back_early = false;
  int pieces_ahead = kPiecesAhead;
};

// The I/O for a source with these facts:
// - kernel copies only where a file server makes them (elsewhere they read
//   the bytes into memory again: slower than writing them from the scan's
//   buffer, which needs no hold of the source either), for a source in
//   memory (else the copies would read it from storage a second time) that
//   reports a size (one that does not may give other bytes when read again)
//   and takes positioned reads, and only when neither it nor the pieces are
//   compressed;
// - drop-behind for a source not in memory and larger than the memory the
//   run may use: it cannot stay cached, and its pages would crowd out the
//   pieces being written;
// - a source read from storage writes pieces back early and makes more of
//   them ahead, as reading and writing keep storage busy.
TSplitIo ChooseSplitIo(const TSourceFacts& source);

}  // namespace lorvant
