// What the windows' module (lorvant-gui.so) and the application agree on:
// the module is loaded only when there are windows to show, so that a
// command-line run never loads Qt, and is entered by name with what the
// windows need of the application.
#pragma once

#include <functional>
#include <string>

namespace lorvant {

class TSessionManager;
class TSimpleBatchFileCreator;

struct TWindowsHost {
  TSessionManager* session_manager = nullptr;             // not owned
  TSimpleBatchFileCreator* batch_file_creator = nullptr;  // not owned
  // The application's handling of an unexpected error (log, then report).
  std::function<void(const std::string& message)> handle_error;
};

}  // namespace lorvant

// The module's entries, looked up by name: they show the main window until
// it closes (returning the exit code), and the exception report for a
// set-up that failed.
extern "C" int LorvantRunWindows(lorvant::TWindowsHost* host);
constexpr const char* kLorvantWindowsEntry = "LorvantRunWindows";
extern "C" int LorvantShowSetupFailure(const char* message);
constexpr const char* kLorvantSetupFailureEntry = "LorvantShowSetupFailure";
