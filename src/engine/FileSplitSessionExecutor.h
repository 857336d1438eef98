// Runs split tasks with one file splitter and one key splitter (for a task
// with a key column), each reused for every run.
#pragma once

#include <memory>

#include "engine/FileSplitter.h"
#include "engine/KeySplitter.h"
#include "engine/SessionExecutor.h"

namespace lorvant {

class TFileSplitSessionExecutor : public TSessionExecutor {
 public:
  TFileSplitSessionExecutor();
  ~TFileSplitSessionExecutor() override;

  // Binds session and outputer to the splitter and runs it; a failure of
  // the run goes to the outputer and, prefixed, to the "Global" log; then
  // errors collected in a windowed run offer the exception report.
  // Throws EInvalidCast for a session or outputer of another kind.
  bool Execute() override;
  void Stop() override {
    Converter->Stop();
    KeyConverter->Stop();
  }
  void ResetStop() override {
    Converter->ResetStop();
    KeyConverter->ResetStop();
  }
  int64_t FailedRecords() const override { return active_->Status().ErrorCount; }

  const std::unique_ptr<TFileSplitter> Converter;
  const std::unique_ptr<TKeySplitter> KeyConverter;

 private:
  TIterativeConverter* active_;  // the one of the latest run
};

}  // namespace lorvant
