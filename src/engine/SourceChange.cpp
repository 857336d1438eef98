#include "engine/SourceChange.h"

namespace lorvant {

std::string SourceChangeText(const std::string& name, const FileInfo& opened, const FileInfo& now) {
  if (!opened.exists || !now.exists) return "";  // nothing known to compare
  if (now.size == opened.size && now.mtime_ns == opened.mtime_ns) return "";
  return "\"" + name +
         "\" was changed by another program while it was being split: the pieces may mix its old "
         "and new lines, and hold no more than its first " +
         std::to_string(opened.size) + " bytes.";
}

}  // namespace lorvant
