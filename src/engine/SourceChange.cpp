#include "engine/SourceChange.h"

namespace lorvant {

std::string SourceChangeText(const std::string& name, const FileInfo& opened, const FileInfo& now) {
  // Nothing known to compare; a pipe's times move with every write.
  if (!opened.exists || !now.exists || !opened.is_regular) return "";
  if (now.size == opened.size && now.mtime_ns == opened.mtime_ns) return "";
  return "\"" + name +
         "\" was changed by another program while it was being split: the pieces may mix its old "
         "and new lines, and hold no more than its first " +
         std::to_string(opened.size) + " bytes.";
}

}  // namespace lorvant
