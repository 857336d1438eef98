// The real Env's files: a file open for reading or writing at a descriptor
// it owns, with the kernel's copies, read-ahead, write-back and leases that
// the Env interfaces offer. Only Env.cpp makes them.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "os/Env.h"

namespace lorvant {

// What a stat call says of a file.
FileInfo FromStat(const struct stat& st);
// The file open at fd opened once more for reading, through the descriptor
// so it is the same file whatever its name is now; -1 when it cannot be.
int ReopenForReading(int fd);

// The file open at fd (which it closes), shown as name in errors; a stream
// (a pipe, FIFO or device) is read in order only.
std::unique_ptr<SequentialFile> NewPosixSequentialFile(int fd, std::string name,
                                                       bool stream = false);
// The file open for writing at fd (which it closes), shown as name in
// errors; opened is what its opening saw, its Info until the first write.
std::unique_ptr<WritableFile> NewPosixWritableFile(int fd, std::string name);
std::unique_ptr<WritableFile> NewPosixWritableFile(int fd, std::string name,
                                                   const FileInfo& opened);

}  // namespace lorvant
