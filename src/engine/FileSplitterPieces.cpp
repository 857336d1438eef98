// The numbered split's pieces: each opened with its header, handed to the
// writer and closed, and at the end those left unfilled or emptied removed
// and the writer's failures told.
#include "engine/FileSplitter.h"

#include "engine/PieceCreator.h"
#include "engine/SourceChange.h"
#include "fs/OutputFolder.h"
#include "textio/BlockTextReader.h"
#include "textio/FileLineCountCache.h"

namespace lorvant {

void TFileSplitter::OpenNextFile() {
  ++run_.FileCount;
  run_.lines_left_in_file = run_.max_lines;
  run_.file_error.clear();
  run_.file_first_line = run_.LineIndex;
  run_.last_line_in_file = run_.LineIndex;
  run_.OutputFileName = run_.dest_folder + "/" + run_.pieces.Name(run_.FileCount);
  if (run_.FileCount == 2 && run_.parts == 0 && (IsTotalUnknown() || run_.max_bytes > 0)) {
    ExpectPiecesLikeTheFirst();
  }
  try {
    output_ = PieceFile(pieces_->Take(run_.FileCount));
  } catch (const Exception& e) {
    run_.file_error = e.Message();
    return;
  }
  run_.taken.push_back({run_.pieces.Name(run_.FileCount), output_->Info(),
                        std::dynamic_pointer_cast<const TCompressingFile>(output_)});
  if (run_.taken.size() > kTakenKept) run_.taken.pop_front();
  if (!run_.SourceBom.empty()) Append(run_.SourceBom.data(), run_.SourceBom.size());
  if (!run_.header.empty()) Append(run_.header.data(), run_.header.size());
  run_.piece_bytes = static_cast<int64_t>(run_.SourceBom.size() + run_.header.size());
  run_.piece_whole = 0;
  run_.piece_has_record = false;
}

void TFileSplitter::ExpectPiecesLikeTheFirst() {
  // The rest of the source in pieces the size of the first, with room for
  // longer ones: too few leaves old files to delete at the end, too many
  // makes a few pieces anew.
  const int64_t first = reader_->StoredPosition();
  if (first <= 0 || run_.source_info.size <= 0) return;      // no size to judge by
  const int64_t rest = (run_.source_info.size - 1) / first;  // after the first, rounded up
  output_folder_->ExpectPieces(1 + rest + rest / 4 + 4);
}

void TFileSplitter::CloseOutput() {
  if (!output_) return;
  FlushRange();
  HandOff();
  writer_->Close(output_, run_.file_first_line, run_.last_line_in_file);
  output_.reset();
}

std::shared_ptr<WritableFile> TFileSplitter::PieceFile(std::unique_ptr<WritableFile> file) const {
  if (run_.pieces_codec == Compression::kNone) return file;
  // A compressed piece's records count once it is closed, so the codec
  // need not flush on the way.
  return std::make_shared<TCompressingFile>(std::move(file), run_.pieces_codec, run_.OutputFileName,
                                            TCompressingFile::Written::kAtClose);
}

void TFileSplitter::RemoveUnfilledPieces() {
  // Pieces are filled in order: the unfilled ones are the last.
  const int64_t empty = static_cast<int64_t>(run_.SourceBom.size() + run_.header.size());
  for (; !run_.taken.empty(); run_.taken.pop_back()) {
    const TakenPiece& piece = run_.taken.back();
    // A compressed piece's size tells nothing of its text; what it was
    // given does.
    if (piece.compressed && piece.compressed->PlainBytes() > empty) break;
    const int64_t at_most = piece.compressed ? INT64_MAX : empty;
    if (!output_folder_->RemovePiece(piece.name, piece.info, at_most)) break;
    ++run_.removed;
  }
}

void TFileSplitter::TakeEmptiedPieces() {
  for (const FileInfo& info : writer_->TakeEmptied()) run_.emptied.push_back(info);
}

void TFileSplitter::RemoveEmptiedPieces() {
  if (run_.emptied.empty()) return;
  // Cut back to nothing by a failed write: no empty piece stays. Only the
  // files this run made go, known by their identity.
  auto emptied = [this](const FileInfo& now) {
    for (const FileInfo& info : run_.emptied) {
      if (info.device == now.device && info.inode == now.inode) return true;
    }
    return false;
  };
  int64_t left = static_cast<int64_t>(run_.emptied.size());
  for (int64_t n = run_.FileCount; n >= 1 && left > 0; --n) {
    const std::string name = run_.pieces.Name(n);
    const FileInfo now = output_folder_->StatEntry(name);
    if (!now.exists || now.is_dir || !emptied(now)) continue;
    if (output_folder_->RemovePiece(name, now, 0)) {
      --left;
      ++run_.removed;
    }
  }
  run_.emptied.clear();
}

void TFileSplitter::RecordWriteFailures() {
  TakeEmptiedPieces();
  for (const TOutputWriter::Failure& f : writer_->TakeFailures()) {
    const Exception error(f.message);
    for (int64_t i = 0; i < f.lines; ++i) FailLine(f.first_line + i, error);
  }
  int error_number = 0;
  const std::string source_error = writer_->SourceError(&error_number);
  if (error_number != 0) throw EReadError(source_error);  // the message names the file
  if (!source_error.empty()) {
    throw EReadError("Cannot read file \"" + run_.source_name + "\". " + source_error);
  }
}

void TFileSplitter::AfterLoop() {
  // A source of header lines alone still gives one piece: its header.
  if (run_.FileCount == 0 && !run_.header.empty() && !Stopped && !run_.has_line) {
    OpenNextFile();
    run_.lines_left_in_file = 0;
    if (output_) {
      run_.last_line_in_file = run_.LineIndex - 1;
    }
  }
  // Every part is made, those no record starts in with the header alone.
  if (run_.parts > 0 && !Stopped && !run_.has_line && output_folder_) EnterPart(run_.parts);
  // No piece is started after the loop: those made ahead go.
  if (pieces_) pieces_->Finish();
  CloseOutput();
  output_folder_->FinishEmptying();
  writer_->Drain();
  RecordWriteFailures();
  ReleaseSource();
  run_.finished = true;
  Status().Done = writer_->Confirmed();
  const FileInfo now = source_->Info();
  if (run_.source_change.empty()) {
    run_.source_change = SourceChangeText(run_.source_name, run_.source_info, now);
  }
  if (!run_.source_change.empty()) {
    ++Status().ErrorCount;
    RecordError("Source", Exception(run_.source_change));
    return;
  }
  if (run_.has_line || Stopped) return;  // stopped before the end, or beyond a known total
  // The whole source went through: its count is known now. It is kept only
  // while the open file is still what it was when opened.
  if (IsTotalUnknown()) Status().Total = run_.LineIndex;
  if (now.exists && now.is_regular) {
    TFileLineCountCache::Store(run_.source_name, run_.source_info,
                               run_.LineIndex + run_.header_lines + run_.extra_lines);
  }
}

void TFileSplitter::Close() {
  if (pieces_) pieces_->Finish();
  pieces_.reset();
  if (writer_) {
    // The run ended by an exception: keep what was assembled, quietly.
    if (output_) {
      if (run_.range_size > 0) {
        writer_->Copy(output_, run_.file_first_line, source_, run_.range_offset, run_.range_size,
                      run_.range_first_line, run_.last_line_in_file - run_.range_first_line + 1,
                      run_.piece_whole);
      }
      if (buffer_.size > 0) {
        buffer_.whole = run_.piece_whole;
        writer_->Write(output_, run_.file_first_line, std::move(buffer_));
      }
      writer_->Close(output_, run_.file_first_line, run_.last_line_in_file);
    }
    writer_->Drain();
    TakeEmptiedPieces();
    writer_.reset();
    if (!run_.finished) RemoveUnfilledPieces();
    RemoveEmptiedPieces();
  }
  run_.taken.clear();
  output_.reset();
  buffer_ = TOutputWriter::Buffer();
  if (reader_) reader_->Close();
  reader_.reset();
  source_.reset();
  output_folder_.reset();
}

}  // namespace lorvant
