/*
 * Writes a run's progress and failures to a console stream while passing every text on to the log
 * outputer it derives from. The engine's notifications set next_ to tell Output what kind of text
 * comes next; a text that arrives without such a mark counts as a failure and is always printed.
 * Progress is drawn as one line rewritten in place with carriage returns, only when terminal_ is
 * set and at most once per kRedrawMs. ClearLine blanks that line, using shown_ (the widest line
 * drawn), before any other text is printed and when the outputer is destroyed.
 */
#include "app/ConsoleProgressOutputer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "os/Env.h"
#include "os/TimeUtil.h"

namespace lorvant {

// Measures by lines when Total is known (0 or more), otherwise by source bytes read against
// SourceSize. For example, Done 2500, Total 10000 and 5000 ms elapsed give "2500 lines  25%  500
// lines/s" and then the time left.
std::string ProgressLine(const TConvertStatus& status, double elapsed_ms) {
  std::string line = std::to_string(status.Done) + " lines";
  const double seconds = elapsed_ms / 1000;
  const bool by_lines = status.Total >= 0;
  const int64_t done = by_lines ? status.Done : status.SourceRead;
  const int64_t whole = by_lines ? status.Total : status.SourceSize;
  char buf[64];
  if (!by_lines && whole <= 0) {
    // A stream tells no size: how far it has come is all there is.
    if (status.SourceRead > 0) {
      std::snprintf(buf, sizeof(buf), "  %.1f MiB read",
                    static_cast<double>(status.SourceRead) / 1048576);
      line += buf;
    }
    if (seconds > 0) {
      std::snprintf(buf, sizeof(buf), "  %.0f lines/s", static_cast<double>(status.Done) / seconds);
      line += buf;
    }
    return line;
  }
  const double fraction =
      whole > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(whole)) : 1.0;
  line += "  " + std::to_string(static_cast<int>(std::floor(fraction * 100))) + "%";
  // With no time elapsed there is no rate to divide out, so only the count and percentage are
  // shown.
  if (seconds <= 0) return line;
  if (by_lines) {
    std::snprintf(buf, sizeof(buf), "  %.0f lines/s", static_cast<double>(done) / seconds);
  } else {
    std::snprintf(buf, sizeof(buf), "  %.1f MiB/s", static_cast<double>(done) / 1048576 / seconds);
  }
  line += buf;
  // Nothing done yet tells nothing about the time left.
  if (done > 0 && whole > 0) {
    // Done is clamped to the total, and a negative estimate shows as 0.
    const double left = std::max(0.0, EstimateRemaining(std::min(done, whole), whole, elapsed_ms));
    line += "  " + FormatElapsed(false, left) + " left";
  }
  return line;
}

TConsoleProgressOutputer::TConsoleProgressOutputer(FILE* out, bool terminal, Shown shown)
    : out_(out), terminal_(terminal), shown_texts_(shown) {}

TConsoleProgressOutputer::~TConsoleProgressOutputer() { ClearLine(); }

void TConsoleProgressOutputer::Output(const std::string& text) {
  ClearLine();
  // Text the notifications do not announce is the run's failure.
  const Text kind = std::exchange(next_, Text::kFailure);
  if (kind == Text::kFailure || (kind == Text::kReport && shown_texts_ == Shown::kAll)) {
    std::fprintf(out_, "Lorvant: %s\n", text.c_str());
    std::fflush(out_);
  }
  TLogConvertOutputer::Output(text);
}

void TConsoleProgressOutputer::HandleError() {
  ClearLine();
  // Only the first kShownErrors errors reach the console; later ones still go to the log.
  if (errors_shown_ < kShownErrors) {
    ++errors_shown_;
    // The log's two lines ("Serial: <n>", the message) as one.
    std::string line = Status->ErrorText;
    // For example, "Serial: 12\r\nbad quote" becomes "Serial: 12: bad quote".
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, ": ");
    std::fprintf(out_, "Lorvant: %s\n", line.c_str());
    std::fflush(out_);
  }
  // Whatever text Output receives next was already printed above (or held back by the cap), so it
  // is not printed a second time.
  next_ = Text::kFailedLine;
  TLogConvertOutputer::HandleError();
}

void TConsoleProgressOutputer::HandleBegin() {
  ClearLine();
  // A short run ends before the first drawing and shows no line at all.
  last_draw_ = Env::Default()->MonotonicMs();
}

void TConsoleProgressOutputer::HandleProgress() {
  if (!terminal_) return;
  const int64_t now = Env::Default()->MonotonicMs();
  // Redraws are throttled, so frequent progress calls cost only a clock read.
  if (now - last_draw_ < kRedrawMs) return;
  last_draw_ = now;
  const std::string line = ProgressLine(*Status, Status->ElapsedMs());
  // Blanks cover what a longer line before left.
  const size_t pad = shown_ > line.size() ? shown_ - line.size() : 0;
  std::fprintf(out_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(out_);
  // Keeping the widest line ever drawn lets ClearLine blank everything on the line at once.
  shown_ = std::max(shown_, line.size());
}

void TConsoleProgressOutputer::HandleMessage() {
  // The next text counts as a report, which Output prints only under Shown::kAll.
  next_ = Text::kReport;
  TLogConvertOutputer::HandleMessage();
}

void TConsoleProgressOutputer::HandleEnd() {
  next_ = Text::kReport;
  TLogConvertOutputer::HandleEnd();
}

void TConsoleProgressOutputer::ClearLine() {
  if (shown_ == 0) return;
  // Overwrites the line with spaces and returns to column 0, so the text that follows starts on a
  // blank line.
  std::fprintf(out_, "\r%*s\r", static_cast<int>(shown_), "");
  std::fflush(out_);
  shown_ = 0;
}

}  // namespace lorvant
