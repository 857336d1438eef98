// Creates the numbered pieces of a split ahead of the loop that fills them,
// on a thread of its own: on many file systems creating a file costs far
// more than writing its bytes, and the scan need not wait for it. Pieces
// made ahead and never taken are removed when the creator finishes.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>

#include "base/SerialWorker.h"
#include "engine/PieceNames.h"
#include "os/Env.h"

namespace lorvant {

class TOutputFolder;

class TPieceCreator {
 public:
  // Pieces are named as `names` says in folder (not owned), shown under
  // dest; source is the source's identity (never overwritten).
  // At most `ahead` pieces are made before they are taken, and none made
  // ahead after piece `last` (a known total says how many there will be).
  TPieceCreator(TOutputFolder* folder, TPieceNames names, std::string dest, FileInfo source,
                int ahead, int64_t last = INT64_MAX);
  // Finish.
  ~TPieceCreator();
  TPieceCreator(const TPieceCreator&) = delete;
  TPieceCreator& operator=(const TPieceCreator&) = delete;

  // Piece n, taken in order 1, 2, 3, ... and not after Finish: its open
  // file. Throws Exception with the message and error number its creation
  // met (as TOutputFolder::CreatePiece would).
  std::unique_ptr<WritableFile> Take(int64_t n);
  // Stops creating and removes the pieces made but not taken.
  void Finish();

 private:
  struct Made {
    std::unique_ptr<WritableFile> file;  // none: it could not be made
    FileInfo info;
    std::string error;     // why not
    int error_number = 0;  // and the system's number for it
  };
  // Queues the creation of the next piece.
  void MakeNext();
  std::string Name(int64_t n) const { return names_.Name(n); }

  TOutputFolder* const folder_;
  const TPieceNames names_;
  const std::string dest_;
  const FileInfo source_;
  const int ahead_;

  // The taker's alone: the worker hands each piece over through its future.
  std::deque<std::future<Made>> made_;  // pieces taken_ + 1, taken_ + 2, ...
  int64_t taken_ = 0;                   // pieces handed out
  int64_t queued_ = 0;                  // pieces whose creation is queued
  int64_t last_;                        // no piece after this one, unless taken

  // Last: its thread ends before what the creations use goes.
  TSerialWorker worker_;
};

}  // namespace lorvant
