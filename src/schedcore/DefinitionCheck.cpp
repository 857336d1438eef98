/*
 * Checks a stored task before it is kept: first its name, then each action in order, then each
 * trigger in order, then a round trip through the task file format. Every check gives an Outcome
 * that is either empty, meaning accepted, or refused with a sentence the user can read. Actions
 * and triggers are named in that sentence by their one-based position. The first refusal ends the
 * check, so only one reason is reported at a time. The time `now` reaches only the trigger check,
 * which uses it to find whether a calendar trigger still has an occurrence ahead.
 */
#include "schedcore/DefinitionCheck.h"

#include <cstdio>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "schedcore/Arguments.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/TaskStore.h"
#include "schedcore/TriggerRecord.h"
#include "schedcore/TriggerSchedule.h"

namespace lorvant {
namespace {

// True when s holds an ASCII control byte (below 0x20, tab and newline included) or DEL. Bytes
// from 0x80 up pass, so UTF-8 text is accepted.
bool HasControl(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Epoch seconds as local "YYYY-MM-DD HH:MM". snprintf truncates to the 40-byte buffer rather than
// overrunning it.
std::string LocalMinuteText(int64_t epoch) {
  DateTime t = EpochToLocal(epoch);
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return buf;
}

// Exec needs a path, no control characters in its path or folder, and arguments that split. E-mail
// needs a receiver. Show-message always passes. Any other kind is refused, with its numeric type
// in the message.
Outcome CheckAction(const std::string& task, size_t number, const ActionDef& a) {
  const std::string which = "Action " + std::to_string(number) + " of the task \"" + task + "\"";
  switch (a.Type) {
    case kActionExec:
      if (a.Path.empty()) return Outcome::Refused(which + " names no program to start.");
      if (HasControl(a.Path) || HasControl(a.WorkingDirectory)) {
        return Outcome::Refused(
            which + " has a program or folder name with a line break or control character.");
      }
      try {
        // The split result is discarded; only whether splitting throws matters, and the thrown
        // message becomes the reason.
        SplitArguments(a.Arguments);
      } catch (const Exception& e) {
        return Outcome::Refused(which + " cannot start its program: " + e.Message());
      }
      return Outcome();
    case kActionEmail:
      if (a.To.empty()) return Outcome::Refused(which + " sends an e-mail to nobody.");
      if (HasControl(a.To) || HasControl(a.From) || HasControl(a.Subject)) {
        return Outcome::Refused(which +
                                " has an e-mail receiver, sender or subject with a line break.");
      }
      return Outcome();
    case kActionShowMessage:
      return Outcome();
    default:
      return Outcome::Refused(which + " is of a kind (" + std::to_string(a.Type) +
                              ") that cannot run here.");
  }
}

Outcome CheckTrigger(const std::string& task, size_t number, const TriggerDef& t, int64_t now) {
  // A disabled trigger is accepted without any further check.
  if (!t.Enabled) return Outcome();
  const std::string which = "Trigger " + std::to_string(number) + " of the task \"" + task + "\"";
  if (!TriggerFires(t)) {
    return Outcome::Refused(
        which + " (" + DescribeServiceTrigger(t) + ") never fires on this computer; use a " +
        (SchedSystem::Default()->SessionEventsAvailable()
             ? "time, daily, weekly, monthly, start-up, logon, idle or session trigger."
             : "time, daily, weekly, monthly, start-up or logon trigger."));
  }
  // Kinds that fire here but are not calendar kinds have no time to check.
  if (!IsCalendarTrigger(t.Type)) return Outcome();
  TDateTime start = IsoToDateTime(t.StartBoundary);
  if (start == 0) return Outcome::Refused(which + " has no valid start time.");
  // Any occurrence after now accepts the trigger, whether it repeats or not.
  if (NextOccurrence(t, now) != 0) return Outcome();
  // Only a one-time trigger without repetition is told which passed start it had. Repeating and
  // recurring calendar triggers with no occurrence left are told their end has passed.
  if (t.Type == kTriggerTime && t.Repetition.Interval.empty()) {
    return Outcome::Refused(which + " is to run once at " +
                            LocalMinuteText(DateTimeToEpoch(start)) +
                            ", which has passed; choose a later time.");
  }
  return Outcome::Refused(which + " will not fire again: its end has passed.");
}

}  // namespace

Outcome CheckStoredTask(const StoredTask& task, int64_t now) {
  try {
    CheckTaskName(task.Name);
  } catch (const Exception& e) {
    return Outcome::Refused(e.Message());
  }
  const TaskDefinitionData& d = task.Definition;
  if (d.Actions.empty())
    return Outcome::Refused("The task \"" + task.Name + "\" has no action to run.");
  for (size_t i = 0; i < d.Actions.size(); ++i) {
    // i + 1 makes the number in the message one-based.
    if (Outcome action = CheckAction(task.Name, i + 1, d.Actions[i]); !action) return action;
  }
  for (size_t i = 0; i < d.Triggers.size(); ++i) {
    if (Outcome trigger = CheckTrigger(task.Name, i + 1, d.Triggers[i], now); !trigger) {
      return trigger;
    }
  }
  // What is stored must load again, or the task would be a damaged file.
  try {
    // The parsed result is discarded; any exception from formatting or parsing refuses the task.
    ParseTaskFile(FormatTaskFile(task), task.Name);
  } catch (const Exception& e) {
    return Outcome::Refused("The task \"" + task.Name +
                            "\" cannot be saved as written: " + e.Message());
  }
  return Outcome();
}

}  // namespace lorvant
