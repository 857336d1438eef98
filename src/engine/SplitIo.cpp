/*
 * Maps a source's facts to its split I/O settings, one field per rule, reading and changing no
 * state.
 */
#include "engine/SplitIo.h"

namespace lorvant {

TSplitIo ChooseSplitIo(const TSourceFacts& source) {
  TSplitIo io;
  io.kernel_copies = source.server_side_copies && source.in_memory && source.size > 0 &&
                     source.supports_read_at && !source.compressed && !source.pieces_compressed;
  // An uncached 2 GB source with 1 GB cacheable is dropped behind, while a cached one never is.
  io.drop_behind = !source.in_memory && source.size > source.memory_for_caching;
  io.write_back_early = !source.in_memory;
  io.pieces_ahead = source.in_memory ? TSplitIo::kPiecesAhead : TSplitIo::kPiecesAheadFromStorage;
  return io;
}

}  // namespace lorvant
