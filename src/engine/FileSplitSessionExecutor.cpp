/*
 * For each run, picks the key splitter when the split task names a key column and the numbered
 * file splitter otherwise, then hands it the session and the outputer's status and runs it. A run
 * that fails with Exception comes back as false, not as a throw.
 */
#include "engine/FileSplitSessionExecutor.h"

#include "diagnostics/ExceptionStat.h"
#include "engine/ConvertOutputer.h"
#include "log/Log.h"
#include "splittasks/FileSplitSession.h"

namespace lorvant {

TFileSplitSessionExecutor::TFileSplitSessionExecutor()
    : Converter(std::make_unique<TFileSplitter>()),
      KeyConverter(std::make_unique<TKeySplitter>()),
      active_(Converter.get()) {}

TFileSplitSessionExecutor::~TFileSplitSessionExecutor() = default;

bool TFileSplitSessionExecutor::Execute() {
  auto* session = dynamic_cast<TFileSplitSession*>(Session);
  if (session == nullptr) throw EInvalidCast();
  // An empty SplitByColumn means numbered pieces. active_ also decides whose status FailedRecords
  // reads after the run.
  if (session->SplitByColumn.empty()) {
    active_ = Converter.get();
  } else {
    active_ = KeyConverter.get();
  }
  active_->Session = session;
  auto* outputer = dynamic_cast<TConvertOutputer*>(Outputer);
  if (outputer == nullptr) throw EInvalidCast();
  // Bound before Run, so the outputer follows the chosen splitter's progress.
  outputer->SetStatus(&active_->Status());
  outputer->BindStatus();
  bool result;
  try {
    active_->Run();
    result = true;
  } catch (const Exception& e) {
    outputer->Output(e.Message());
    TLog::Global()->Error("In TFileSplitSessionExecutor.Execute, " + e.Message());
    result = false;
  }
  TExceptionStat::ReportIfErrors("File Split Has Exception.");
  return result;
}

}  // namespace lorvant
