/*
 * Each TTrigger keeps a TaskTriggerRecord and, depending on the generation, either the work item's
 * trigger index (FInterface) or an index into the task definition's Triggers vector
 * (FInterfaceVista). Second-generation getters read the service trigger found through Vista(), and
 * most setters update the record and then write through to it. TTriggers::InitTriggers builds the
 * collection from the task. For the second generation it fills each record from its service
 * trigger. UpdateTriggers writes back: the packed record into the work item, or a per-kind
 * Set*Trigger that turns record fields into service trigger fields and start/end boundaries.
 */
#include "taskscheduler/Triggers.h"

#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"
#include "taskscheduler/TaskItem.h"

namespace lorvant {
namespace {

// Yields a date with no time part, or 0 when the three fields do not form a valid date, including
// all zeros.
TDateTime RecordDate(uint16_t y, uint16_t m, uint16_t d) {
  if (!IsValidDate(y, m, d)) return 0;
  DateTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  return EncodeDateTime(t);
}

}  // namespace

TTrigger::TTrigger(TTriggers* owner) : FTaskTriggers(owner) {}

// Looked up by index on every call, and nullptr when the index is -1, the item is first
// generation, the definition is missing or the index is past the end. The pointer points into the
// Triggers vector, so it must not be kept across a push_back such as Add.
TriggerDef* TTrigger::Vista() const {
  TTaskItem* item = FTaskTriggers->TaskItem();
  if (FInterfaceVista < 0 || !item->Vista() || !item->TaskDefinition()) return nullptr;
  auto& triggers = item->TaskDefinition()->Triggers;
  if (static_cast<size_t>(FInterfaceVista) >= triggers.size()) return nullptr;
  return &triggers[static_cast<size_t>(FInterfaceVista)];
}

TDateTime TTrigger::GetBeginDate() {
  if (FTaskTriggers->TaskItem()->Vista()) return GetStartVistaDateTime();
  return RecordDate(FTaskTrigger.wBeginYear, FTaskTrigger.wBeginMonth, FTaskTrigger.wBeginDay);
}

// The record is written before the boundary because BeginText formats from the record.
void TTrigger::SetBeginDate(TDateTime date) {
  DateTime c = DecodeDateTime(date);
  FTaskTrigger.wBeginYear = static_cast<uint16_t>(c.year);
  FTaskTrigger.wBeginMonth = static_cast<uint16_t>(c.month);
  FTaskTrigger.wBeginDay = static_cast<uint16_t>(c.day);
  if (TriggerDef* t = Vista()) t->StartBoundary = BeginText();
}

TDateTime TTrigger::GetStartTime() const {
  if (FTaskTrigger.wStartHour > 23 || FTaskTrigger.wStartMinute > 59) return 0;
  // A fraction of a day: 09:30 gives 570 / 1440 ≈ 0.396.
  return (FTaskTrigger.wStartHour * 60.0 + FTaskTrigger.wStartMinute) / 1440.0;
}

void TTrigger::SetStartTime(TDateTime time) {
  DateTime c = DecodeDateTime(time);
  FTaskTrigger.wStartHour = static_cast<uint16_t>(c.hour);
  FTaskTrigger.wStartMinute = static_cast<uint16_t>(c.minute);
}

TDateTime TTrigger::GetEndDate() const {
  return RecordDate(FTaskTrigger.wEndYear, FTaskTrigger.wEndMonth, FTaskTrigger.wEndDay);
}

// Changes only the record; the end boundary is written later by WriteBoundaries, and only while
// the has-end-date flag is set.
void TTrigger::SetEndDate(TDateTime date) {
  DateTime c = DecodeDateTime(date);
  FTaskTrigger.wEndYear = static_cast<uint16_t>(c.year);
  FTaskTrigger.wEndMonth = static_cast<uint16_t>(c.month);
  FTaskTrigger.wEndDay = static_cast<uint16_t>(c.day);
}

void TTrigger::SetHasEndDate(bool v) {
  if (v) {
    FTaskTrigger.rgFlags |= kTriggerFlagHasEndDate;
  } else {
    FTaskTrigger.rgFlags &= ~kTriggerFlagHasEndDate;
  }
}

void TTrigger::SetVistaMonthlyDOWWeeks(TVistaMDOWWeeks weeks) {
  FVistaMDOWWeeks = weeks;
  if (Vista() != nullptr) SetMonthlyDOWTrigger();
}

uint32_t TTrigger::GetDuration() const {
  // When attached, the service trigger's ISO duration is converted to minutes and the record's
  // value is ignored.
  if (const TriggerDef* t = Vista()) return IsoDurationToMinutes(t->Repetition.Duration);
  return FTaskTrigger.MinutesDuration;
}

void TTrigger::SetDuration(uint32_t minutes) {
  // The record is updated even when attached, so it still agrees if the trigger is later written
  // back from the record.
  FTaskTrigger.MinutesDuration = minutes;
  if (TriggerDef* t = Vista()) t->Repetition.Duration = MinutesToIsoDuration(minutes);
}

uint32_t TTrigger::GetInterval() const {
  if (const TriggerDef* t = Vista()) return IsoDurationToMinutes(t->Repetition.Interval);
  return FTaskTrigger.MinutesInterval;
}

void TTrigger::SetInterval(uint32_t minutes) {
  FTaskTrigger.MinutesInterval = minutes;
  if (TriggerDef* t = Vista()) t->Repetition.Interval = MinutesToIsoDuration(minutes);
}

bool TTrigger::GetKillAtDurationEnd() const {
  if (const TriggerDef* t = Vista()) return t->Repetition.StopAtDurationEnd;
  return (FTaskTrigger.rgFlags & kTriggerFlagKillAtDurationEnd) != 0;
}

void TTrigger::SetKillAtDurationEnd(bool v) {
  if (v) {
    FTaskTrigger.rgFlags |= kTriggerFlagKillAtDurationEnd;
  } else {
    FTaskTrigger.rgFlags &= ~kTriggerFlagKillAtDurationEnd;
  }
  if (TriggerDef* t = Vista()) t->Repetition.StopAtDurationEnd = v;
}

std::string TTrigger::AsString() const {
  TTaskItem* item = FTaskTriggers->TaskItem();
  if (!item->Vista()) {
    // First generation: the work item describes its own trigger; "" when there is no work item or
    // no index yet.
    if (!item->WorkItemInterface() || FInterface < 0) return "";
    return item->WorkItemInterface()->GetTriggerString(FInterface);
  }
  const TriggerDef* t = Vista();
  return t == nullptr ? "" : DescribeServiceTrigger(*t);
}

TDateTime TTrigger::GetStartVistaDateTime() const {
  const TriggerDef* t = Vista();
  if (t != nullptr && !t->StartBoundary.empty()) return IsoToDateTime(t->StartBoundary);
  // All three fields zero means no begin date was set; a nonzero but invalid date still gives 0
  // through RecordDate.
  if (FTaskTrigger.wBeginYear + FTaskTrigger.wBeginMonth + FTaskTrigger.wBeginDay != 0) {
    return RecordDate(FTaskTrigger.wBeginYear, FTaskTrigger.wBeginMonth, FTaskTrigger.wBeginDay);
  }
  return 0;
}

void TTrigger::ReloadBeginDate() {
  // Writes the start boundary back in BeginText's form; a trigger without
  // any start keeps having none.
  TDateTime start = GetStartVistaDateTime();
  if (start != 0) SetBeginDate(start);
}

// The reader for daily triggers; the other Get* readers below follow the same pattern: copy the
// service fields into the record, then reload the begin date.
TaskTriggerRecord TTrigger::GetDailyTrigger() {
  if (const TriggerDef* t = Vista()) {
    FTaskTrigger.Type.Daily.DaysInterval = static_cast<uint16_t>(t->DaysInterval);
  }
  ReloadBeginDate();
  return FTaskTrigger;
}

TaskTriggerRecord TTrigger::GetWeeklyTrigger() {
  if (const TriggerDef* t = Vista()) {
    FTaskTrigger.Type.Weekly.WeeksInterval = static_cast<uint16_t>(t->WeeksInterval);
    FTaskTrigger.Type.Weekly.rgfDaysOfTheWeek = static_cast<uint16_t>(t->DaysOfWeek);
  }
  ReloadBeginDate();
  return FTaskTrigger;
}

TaskTriggerRecord TTrigger::GetMonthlyTrigger() {
  if (const TriggerDef* t = Vista()) {
    FTaskTrigger.Type.MonthlyDate.rgfDays = t->DaysOfMonth;
    FTaskTrigger.Type.MonthlyDate.rgfMonths = static_cast<uint16_t>(t->MonthsOfYear);
  }
  ReloadBeginDate();
  return FTaskTrigger;
}

TaskTriggerRecord TTrigger::GetMonthlyDOWTrigger() {
  if (const TriggerDef* t = Vista()) {
    auto& d = FTaskTrigger.Type.MonthlyDOW;
    d.rgfDaysOfTheWeek = static_cast<uint16_t>(t->DaysOfWeek);
    // The record holds one week, so the highest set bit is used, and the full set goes to
    // FVistaMDOWWeeks. Example: weeks 0b00101 (first and third) give highest 2, wWhichWeek 3 and a
    // set of 0b00101. Without weeks, 5 marks the last week and 0 marks none.
    int w = t->WeeksOfMonth;
    if (w != 0) {
      int highest = 0;
      for (int i = 0; i < 16; ++i) {
        if ((w >> i & 1) != 0) highest = i;
      }
      d.wWhichWeek = static_cast<uint16_t>(highest + 1);
      FVistaMDOWWeeks = static_cast<TVistaMDOWWeeks>(w & 0x1F);
    } else {
      d.wWhichWeek = t->RunOnLastWeekOfMonth ? 5 : 0;
    }
    // The last-week flag becomes bit tvmdowLast of the set.
    if (t->RunOnLastWeekOfMonth) FVistaMDOWWeeks |= 1u << tvmdowLast;
    d.rgfMonths = static_cast<uint16_t>(t->MonthsOfYear);
  }
  ReloadBeginDate();
  return FTaskTrigger;
}

void TTrigger::WriteBoundaries(TriggerDef* t) {
  t->StartBoundary = BeginText();
  // The record's end date is its last day, so the boundary is that day's
  // end; without the flag the trigger has no end.
  if (GetHasEndDate() && GetEndDate() != 0) {
    // EndText is "yyyy-mm-ddT00:00:00"; its first 11 characters keep "yyyy-mm-ddT", giving
    // "yyyy-mm-ddT23:59:59".
    t->EndBoundary = EndText().substr(0, 11) + "23:59:59";
  } else {
    t->EndBoundary.clear();
  }
}

void TTrigger::SetStartWhenAvailable() {
  TTaskItem* item = FTaskTriggers->TaskItem();
  // Sets the whole task's setting, not one trigger's, and only when the definition exists.
  if (item->TaskDefinition()) item->TaskDefinition()->Settings.StartWhenAvailable = true;
}

void TTrigger::SetTimeTrigger() {
  if (TriggerDef* t = Vista()) WriteBoundaries(t);
}

void TTrigger::SetDailyTrigger() {
  if (TriggerDef* t = Vista()) {
    // An interval of 0 is written as 1.
    uint16_t days = FTaskTrigger.Type.Daily.DaysInterval;
    t->DaysInterval = days == 0 ? 1 : days;
    WriteBoundaries(t);
  }
}

void TTrigger::SetWeeklyTrigger() {
  if (TriggerDef* t = Vista()) {
    uint16_t weeks = FTaskTrigger.Type.Weekly.WeeksInterval;
    t->WeeksInterval = weeks == 0 ? 1 : weeks;
    t->DaysOfWeek = FTaskTrigger.Type.Weekly.rgfDaysOfTheWeek;
    WriteBoundaries(t);
  }
}

void TTrigger::SetMonthlyTrigger() {
  if (TriggerDef* t = Vista()) {
    t->DaysOfMonth = FTaskTrigger.Type.MonthlyDate.rgfDays;
    t->MonthsOfYear = FTaskTrigger.Type.MonthlyDate.rgfMonths;
    WriteBoundaries(t);
  }
}

void TTrigger::SetMonthlyDOWTrigger() {
  if (TriggerDef* t = Vista()) {
    t->DaysOfWeek = FTaskTrigger.Type.MonthlyDOW.rgfDaysOfTheWeek;
    // A chosen set wins over wWhichWeek: bits 0-3 become WeeksOfMonth and bit 4 sets the last-week
    // flag and 0x10. Example: 0b10010 gives WeeksOfMonth 0x12 with last true. Otherwise wWhichWeek
    // 3 gives 1 << 2 = 4, 5 gives 0x10 with last true, and 0 gives 0.
    if (FVistaMDOWWeeks != 0) {
      t->WeeksOfMonth = FVistaMDOWWeeks & 0xF;
      t->RunOnLastWeekOfMonth = (FVistaMDOWWeeks >> tvmdowLast & 1) != 0;
      if (t->RunOnLastWeekOfMonth) t->WeeksOfMonth |= 0x10;
    } else {
      int w = FTaskTrigger.Type.MonthlyDOW.wWhichWeek;
      t->WeeksOfMonth = w == 0 ? 0 : static_cast<uint16_t>(1u << (w - 1));
      t->RunOnLastWeekOfMonth = w == 5;
    }
    t->MonthsOfYear = FTaskTrigger.Type.MonthlyDOW.rgfMonths;
    WriteBoundaries(t);
  }
}

void TTrigger::SetIdleTrigger() {
  if (TriggerDef* t = Vista()) {
    SetStartWhenAvailable();
    // Only the start boundary is written; an existing end boundary is left as it is.
    t->StartBoundary = BeginText();
  }
}

void TTrigger::SetBootTrigger() {
  if (TriggerDef* t = Vista()) {
    SetStartWhenAvailable();
    WriteBoundaries(t);
  }
}

void TTrigger::SetLogonTrigger() {
  if (TriggerDef* t = Vista()) {
    SetStartWhenAvailable();
    WriteBoundaries(t);
    if (!FUserName.empty()) t->UserId = FUserName;
  }
}

void TTrigger::SetSessionTrigger(int state_change) {
  if (TriggerDef* t = Vista()) {
    SetStartWhenAvailable();
    WriteBoundaries(t);
    // state_change comes from UpdateTriggers' per-kind codes.
    t->StateChange = state_change;
    // Which sessions a connect or disconnect is heard from, as the wizard
    // chose; left as it is when nobody chose.
    if ((state_change == 3 || state_change == 4) && FConnectionType != 0) {
      t->ConnectionKind = static_cast<int>(FConnectionType);
    }
    // An empty user name keeps whatever UserId the service trigger already had.
    if (!FUserName.empty()) t->UserId = FUserName;
  }
}

TTrigger* TTriggers::Add(TTriggerType kind) {
  // First generation: the work item creates the trigger and returns its index, and the record
  // keeps its defaults except for the type.
  if (!FTaskItem->Vista()) {
    FTaskItem->RequireInterface();
    auto trigger = std::make_unique<TTrigger>(this);
    trigger->FInterface = FTaskItem->WorkItemInterface()->CreateTrigger();
    trigger->SetTriggerType(kind);
    items_.push_back(std::move(trigger));
    return items_.back().get();
  }
  int type = ServiceTypeOfKind(kind);
  // An unmappable kind returns before the task is touched; RequireActivation runs only for a real
  // add.
  if (type < 0) return nullptr;
  FTaskItem->RequireActivation();
  auto& triggers = FTaskItem->TaskDefinition()->Triggers;
  TriggerDef t;
  t.Type = type;
  triggers.push_back(t);
  auto trigger = std::make_unique<TTrigger>(this);
  trigger->FInterfaceVista = static_cast<int>(triggers.size()) - 1;
  trigger->SetTriggerType(kind);
  items_.push_back(std::move(trigger));
  return items_.back().get();
}

void TTriggers::Clear() {
  if (FTaskItem->Vista()) {
    if (FTaskItem->TaskDefinition()) FTaskItem->TaskDefinition()->Triggers.clear();
  } else if (FTaskItem->WorkItemInterface()) {
    // Deleting from the last index down keeps the lower indexes valid while the loop runs.
    for (int i = FTaskItem->WorkItemInterface()->GetTriggerCount() - 1; i >= 0; --i) {
      FTaskItem->WorkItemInterface()->DeleteTrigger(i);
    }
  }
  items_.clear();
}

// The trigger is listed and its index set before the readers run, because they reach the service
// trigger through Vista(), which needs FInterfaceVista.
void TTriggers::InitTriggers() {
  items_.clear();
  if (FTaskItem->Vista()) {
    if (!FTaskItem->TaskDefinition()) return;
    const auto& triggers = FTaskItem->TaskDefinition()->Triggers;
    for (size_t i = 0; i < triggers.size(); ++i) {
      auto trigger = std::make_unique<TTrigger>(this);
      TTrigger* tr = trigger.get();
      items_.push_back(std::move(trigger));
      tr->FInterfaceVista = static_cast<int>(i);
      // The start boundary's time part fills the record's hour and minute.
      tr->SetStartTime(IsoToDateTime(triggers[i].StartBoundary));
      TTriggerType kind = KindOfServiceTrigger(triggers[i]);
      tr->SetTriggerType(kind);
      tr->FUserName = triggers[i].UserId;
      tr->FConnectionType = static_cast<uint32_t>(triggers[i].ConnectionKind);
      // The record mirrors the end and the state too, so writing it back
      // keeps them.
      TDateTime end = IsoToDateTime(triggers[i].EndBoundary);
      if (end != 0) {
        tr->SetEndDate(end);
        tr->SetHasEndDate(true);
      }
      if (!triggers[i].Enabled) tr->FTaskTrigger.rgFlags |= kTriggerFlagDisabled;
      switch (kind) {
        case ttDaily:
          tr->GetDailyTrigger();
          break;
        case ttWeekly:
          tr->GetWeeklyTrigger();
          break;
        case ttMonthlyDate:
          tr->GetMonthlyTrigger();
          break;
        case ttMonthlyDow:
          tr->GetMonthlyDOWTrigger();
          break;
        default:
          break;
      }
    }
    return;
  }
  const WorkItemPtr& work = FTaskItem->WorkItemInterface();
  if (!work) return;
  for (int i = 0; i < work->GetTriggerCount(); ++i) {
    auto trigger = std::make_unique<TTrigger>(this);
    // First generation: each record is unpacked from the work item, with its index kept for
    // writing back.
    trigger->FTaskTrigger = UnpackTriggerRecord(work->GetTrigger(i));
    trigger->FInterface = i;
    items_.push_back(std::move(trigger));
  }
}

void TTriggers::UpdateTriggers() {
  for (const auto& tr : items_) {
    if (!FTaskItem->Vista()) {
      // A trigger whose work item is missing or which has no index yet is skipped.
      if (FTaskItem->WorkItemInterface() && tr->FInterface >= 0) {
        FTaskItem->WorkItemInterface()->SetTrigger(tr->FInterface,
                                                   PackTriggerRecord(tr->FTaskTrigger));
      }
      continue;
    }
    // Kinds without a writer here change nothing in the service trigger.
    switch (tr->GetTriggerType()) {
      case ttOnce:
        tr->SetTimeTrigger();
        break;
      case ttDaily:
        tr->SetDailyTrigger();
        break;
      case ttWeekly:
        tr->SetWeeklyTrigger();
        break;
      case ttMonthlyDate:
        tr->SetMonthlyTrigger();
        break;
      case ttMonthlyDow:
        tr->SetMonthlyDOWTrigger();
        break;
      case ttOnIdle:
        tr->SetIdleTrigger();
        break;
      case ttAtStartup:
        tr->SetBootTrigger();
        break;
      case ttAtLogon:
        tr->SetLogonTrigger();
        break;
      case ttOnConnect:
        tr->SetSessionTrigger(3);
        break;
      case ttOnDisconnect:
        tr->SetSessionTrigger(4);
        break;
      case ttOnLock:
        tr->SetSessionTrigger(7);
        break;
      case ttOnUnlock:
        tr->SetSessionTrigger(8);
        break;
      default:
        break;
    }
  }
}

void TTriggers::GetTriggerStrings(std::vector<std::string>* strings) const {
  strings->clear();
  if (items_.empty()) {
    // An empty collection still yields one line; with more than one trigger the lines are numbered
    // from 1.
    strings->push_back("<Task not scheduled>");
  } else if (items_.size() == 1) {
    strings->push_back(items_[0]->AsString());
  } else {
    for (size_t i = 0; i < items_.size(); ++i) {
      strings->push_back(std::to_string(i + 1) + ". " + items_[i]->AsString());
    }
  }
}

TTrigger* TTriggers::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw ETriggerError(FormatText("Trigger index out of bounds (%d)", index));
  }
  return items_[static_cast<size_t>(index)].get();
}

}  // namespace lorvant
