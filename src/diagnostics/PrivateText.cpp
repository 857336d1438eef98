#include "diagnostics/PrivateText.h"

#include <algorithm>
#include <vector>

#include "os/Env.h"

namespace lorvant {
namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Replaces `what` in *text where it stands alone: as a whole word, or (with
// path_only) as a whole path component.
void ReplaceToken(std::string* text, const std::string& what, const std::string& with,
                  bool path_only) {
  for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at)) {
    const size_t end = at + what.size();
    const char before = at == 0 ? ' ' : (*text)[at - 1];
    const char after = end == text->size() ? ' ' : (*text)[end];
    bool alone = !IsNameChar(before) && !IsNameChar(after);
    if (path_only) alone = alone && before == '/' && (after == '/' || !IsNameChar(after));
    if (!alone) {
      at = end;
      continue;
    }
    text->replace(at, what.size(), with);
    at += with.size();
  }
}

}  // namespace

std::string WithoutAccountDetails(const std::string& text) {
  Env* env = Env::Default();
  std::vector<std::string> homes;
  for (const std::string& home : {env->GetVar("HOME"), env->AccountHome()}) {
    std::string spelled = home;
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    if (spelled.size() > 1) homes.push_back(spelled);
    std::string real;
    if (!home.empty() && env->RealPath(home, &real) && real.size() > 1) homes.push_back(real);
  }
  // The longest first, so a home inside another is not left half written.
  std::sort(homes.begin(), homes.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out = text;
  for (const std::string& home : homes) {
    for (size_t at = out.find(home); at != std::string::npos; at = out.find(home, at)) {
      const size_t end = at + home.size();
      // Only a whole path: "/home/al" is no part of "/home/alice".
      const bool whole = end == out.size() || out[end] == '/' || !IsNameChar(out[end]);
      if (!whole) {
        at = end;
        continue;
      }
      out.replace(at, home.size(), "~");
      at += 1;
    }
  }
  const std::string name = env->AccountName();
  // root's name tells nothing of a person, and is an ordinary word besides.
  if (!name.empty() && name != "root") ReplaceToken(&out, name, "<user>", name.size() < 3);
  return out;
}

}  // namespace lorvant
