// The windowed run behind the module's entries (app/WindowsHost.h): the
// main window with the dialogs plugged into the application's session
// manager and batch-file creator.
#pragma once

#include <string>

#include "app/WindowsHost.h"

namespace lorvant {

// Shows the main window until it closes, with the dialogs plugged into the
// host's session manager and batch-file creator; unplugs them after.
// Returns the application's exit code.
int RunWindows(TWindowsHost& host);

}  // namespace lorvant

// Shows the exception report for message in an application of its own:
// the application object failed while being set up, so nothing else runs.
int ShowSetupFailure(const std::string& message);
