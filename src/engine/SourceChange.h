// Whether a source changed while a run read it: a file rewritten in place
// mixes its old and new bytes in what is read, so a run that saw a change
// says so rather than passing the pieces off as the source's.
#pragma once

#include <string>

#include "os/Env.h"

namespace lorvant {

// "" when now (the open source's facts at the run's end) has the size and
// last-write time the source had when opened; else why the pieces may not
// be the source's lines, naming the source as name.
std::string SourceChangeText(const std::string& name, const FileInfo& opened, const FileInfo& now);

}  // namespace lorvant
