/*
 * Resolves entry points of the windows' module by trying each candidate path in turn with dlopen
 * and dlsym. It returns the first address found, and otherwise throws one Exception that joins
 * every candidate's reason with "; ". The two typed loaders differ only in the entry name they
 * pass. DisplayAvailable decides from the environment alone whether windows can be opened.
 */
#include "app/WindowsModule.h"

#include <dlfcn.h>

#include "app/WindowsHost.h"
#include "base/Exception.h"
#include "fs/FileUtil.h"
#include "os/Env.h"
#include "os/SystemInfo.h"

namespace lorvant {

std::vector<std::string> WindowsModuleCandidates(const std::string& exe_path) {
  const std::string dir = ExtractFilePath(exe_path);  // with its trailing '/'
  return {dir + "lorvant-gui.so", dir + "../lib/lorvant/lorvant-gui.so"};
}

namespace {

void* LoadEntry(const char* name) {
  std::string reasons;
  // Candidates are tried in order, and a module that loads but lacks name is passed over, so the
  // next candidate still gets its turn.
  for (const std::string& path : WindowsModuleCandidates(GetExeName())) {
    // The module uses the executable's own engine, logs and settings (the
    // executable exports them), so there is one of each per process.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      reasons += (reasons.empty() ? "" : "; ") + std::string(dlerror());
      continue;
    }
    if (void* entry = dlsym(module, name)) return entry;
    reasons += (reasons.empty() ? "" : "; ") + path + " has no " + name;
  }
  throw Exception(reasons);
}

}  // namespace

TRunWindowsEntry LoadWindowsModule() {
  return reinterpret_cast<TRunWindowsEntry>(LoadEntry(kLorvantWindowsEntry));
}

TShowSetupFailureEntry LoadSetupFailureEntry() {
  return reinterpret_cast<TShowSetupFailureEntry>(LoadEntry(kLorvantSetupFailureEntry));
}

bool DisplayAvailable() {
  Env* env = Env::Default();
  const std::string platform = env->GetVar("QT_QPA_PLATFORM");
  // Only the prefix is compared, so any value that begins with either name counts.
  if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0) return true;
  return !env->GetVar("DISPLAY").empty() || !env->GetVar("WAYLAND_DISPLAY").empty();
}

}  // namespace lorvant
