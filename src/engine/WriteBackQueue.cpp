#include "engine/WriteBackQueue.h"

namespace lorvant {

void TWriteBackQueue::Add(std::unique_ptr<WriteBack> write_back) {
  // Its handle closes when the task goes, on whichever thread started it.
  TSerialWorker::Task start([write_back = std::move(write_back)] { write_back->Start(); });
  if (!worker_.TryPost(start)) start();
}

}  // namespace lorvant
