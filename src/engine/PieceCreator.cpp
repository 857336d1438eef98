#include "engine/PieceCreator.h"

#include "base/Exception.h"
#include "fs/OutputFolder.h"

namespace lorvant {

TPieceCreator::TPieceCreator(TOutputFolder* folder, TPieceNames names, std::string dest,
                             FileInfo source, int ahead, int64_t last)
    : folder_(folder),
      names_(std::move(names)),
      dest_(std::move(dest)),
      source_(source),
      ahead_(ahead < 1 ? 1 : ahead),
      last_(last),
      worker_(static_cast<size_t>(ahead_) + 1) {
  while (queued_ < ahead_ && queued_ < last_) MakeNext();
}

TPieceCreator::~TPieceCreator() { Finish(); }

void TPieceCreator::MakeNext() {
  const int64_t n = ++queued_;
  std::promise<Made> promise;
  made_.push_back(promise.get_future());
  worker_.Post([this, n, promise = std::move(promise)]() mutable {
    // The error goes over as its message and number: the taker throws its
    // own exception rather than share one object (and its text) between
    // two threads.
    Made piece;
    try {
      const std::string name = Name(n);
      piece.file = folder_->CreatePiece(name, dest_ + "/" + name, source_);
      piece.info = piece.file->Info();
    } catch (const Exception& e) {
      piece.file.reset();
      piece.error = e.Message();
      piece.error_number = e.ErrorNumber();
    } catch (const std::exception& e) {
      piece.file.reset();
      piece.error = e.what();
    }
    promise.set_value(std::move(piece));
  });
}

std::unique_ptr<WritableFile> TPieceCreator::Take(int64_t n) {
  if (n != taken_ + 1) throw Exception("Pieces are taken in order");
  if (n > last_) last_ = n;  // asked for after all: make it
  if (n > queued_) MakeNext();
  std::future<Made> next = std::move(made_.front());
  made_.pop_front();
  ++taken_;
  while (queued_ < taken_ + ahead_ && queued_ < last_) MakeNext();
  Made piece = next.get();
  if (!piece.file) throw Exception(piece.error, piece.error_number);
  return std::move(piece.file);
}

void TPieceCreator::Finish() {
  // Creations not started are dropped (their futures report a broken
  // promise); the one under way ends first.
  worker_.Stop();
  int64_t n = taken_;
  for (std::future<Made>& made : made_) {
    ++n;
    Made piece;
    try {
      piece = made.get();
    } catch (const std::future_error&) {
      continue;  // dropped before it was made
    }
    if (!piece.file) continue;
    try {
      piece.file->Close();
    } catch (const Exception&) {
      // Empty and unwanted: nothing of the user's is lost with it.
    }
    folder_->RemovePiece(Name(n), piece.info);
  }
  made_.clear();
}

}  // namespace lorvant
