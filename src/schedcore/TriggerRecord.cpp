/*
 * Converts between the 48-byte trigger record and the service trigger (TriggerDef), packs and
 * unpacks that record as little-endian bytes, maps trigger kinds to service types, and builds the
 * text shown for a service trigger. RecordToServiceTrigger and ServiceTriggerToRecord mostly undo
 * each other, but the record holds less: an end boundary loses its time of day, and a
 * monthly-by-weekday trigger keeps only one week. Whether a kind fires is left to
 * TriggerTypeFires, reached through ServiceTypeOfKind. Day names and time and date formats come
 * from the process's current locale.
 */
#include "schedcore/TriggerRecord.h"

#include <langinfo.h>

#include <cstdio>
#include <ctime>

#include "schedcore/SchedUtils.h"
#include "schedcore/TriggerSchedule.h"

namespace lorvant {
namespace {

// Byte-order helpers: the low byte always comes first, whatever the host's order, so Put16(p,
// 0x1234) stores 0x34 and then 0x12.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Zero-padded to at least two digits: 7 gives "07", while 100 or more keeps all of its digits.
std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%02d", v);
  return buf;
}

// Year 5, month 3, day 9 gives "0005-03-09"; out-of-range values are printed as they are.
std::string DateText(int y, int m, int d) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Only the calendar and clock fields of struct tm are filled, and weekday, day of year and
// daylight flag stay zero. strftime returns 0 when the text would not fit in 128 bytes, which
// gives an empty string.
std::string FormatLocale(TDateTime value, const char* pattern) {
  DateTime c = DecodeDateTime(value);
  struct tm tm = {};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  char buf[128];
  size_t n = std::strftime(buf, sizeof(buf), pattern, &tm);
  return std::string(buf, n);
}

// Builds comma-separated lists: an empty accumulator takes b alone, so the list never starts with
// ", ".
std::string Joined(const std::string& a, const std::string& b) {
  return a.empty() ? b : a + ", " + b;
}

}  // namespace

// Each field goes at a fixed offset from 0 to 47. Offsets 36-43 are the eight shared union bytes,
// written through the MonthlyDOW view and then Bytes[6..7], so the details of any kind are carried
// whichever member was set.
TriggerRecordBytes PackTriggerRecord(const TaskTriggerRecord& r) {
  TriggerRecordBytes b{};
  uint8_t* p = b.data();
  Put16(p + 0, r.cbTriggerSize);
  Put16(p + 2, r.Reserved1);
  Put16(p + 4, r.wBeginYear);
  Put16(p + 6, r.wBeginMonth);
  Put16(p + 8, r.wBeginDay);
  Put16(p + 10, r.wEndYear);
  Put16(p + 12, r.wEndMonth);
  Put16(p + 14, r.wEndDay);
  Put16(p + 16, r.wStartHour);
  Put16(p + 18, r.wStartMinute);
  Put32(p + 20, r.MinutesDuration);
  Put32(p + 24, r.MinutesInterval);
  Put32(p + 28, r.rgFlags);
  Put32(p + 32, r.TriggerType);
  // The details as their fields lay them out, little-endian.
  Put32(p + 36, static_cast<uint32_t>(r.Type.MonthlyDOW.wWhichWeek) |
                    static_cast<uint32_t>(r.Type.MonthlyDOW.rgfDaysOfTheWeek) << 16);
  Put16(p + 40, r.Type.MonthlyDOW.rgfMonths);
  // Union bytes 6 and 7, which no MonthlyDOW field covers.
  Put16(p + 42, Get16(r.Type.Bytes + 6));
  Put16(p + 44, r.Reserved2);
  Put16(p + 46, r.wRandomMinutesInterval);
  return b;
}

// Uses the same offsets as PackTriggerRecord and restores the union's eight bytes through the
// MonthlyDOW fields and Bytes[6..7], so packing the result gives the same 48 bytes back.
TaskTriggerRecord UnpackTriggerRecord(const TriggerRecordBytes& b) {
  const uint8_t* p = b.data();
  TaskTriggerRecord r;
  r.cbTriggerSize = Get16(p + 0);
  r.Reserved1 = Get16(p + 2);
  r.wBeginYear = Get16(p + 4);
  r.wBeginMonth = Get16(p + 6);
  r.wBeginDay = Get16(p + 8);
  r.wEndYear = Get16(p + 10);
  r.wEndMonth = Get16(p + 12);
  r.wEndDay = Get16(p + 14);
  r.wStartHour = Get16(p + 16);
  r.wStartMinute = Get16(p + 18);
  r.MinutesDuration = Get32(p + 20);
  r.MinutesInterval = Get32(p + 24);
  r.rgFlags = Get32(p + 28);
  r.TriggerType = Get32(p + 32);
  r.Type.MonthlyDOW.wWhichWeek = Get16(p + 36);
  r.Type.MonthlyDOW.rgfDaysOfTheWeek = Get16(p + 38);
  r.Type.MonthlyDOW.rgfMonths = Get16(p + 40);
  uint16_t last = Get16(p + 42);
  r.Type.Bytes[6] = static_cast<uint8_t>(last);
  r.Type.Bytes[7] = static_cast<uint8_t>(last >> 8);
  r.Reserved2 = Get16(p + 44);
  r.wRandomMinutesInterval = Get16(p + 46);
  return r;
}

// The four session kinds share one service type. RecordToServiceTrigger puts the one meant into
// TriggerDef::StateChange. ttUnknown and any value outside the enumeration give -1.
int ServiceTypeOfKind(TTriggerType kind) {
  switch (kind) {
    case ttOnce:
      return kTriggerTime;
    case ttDaily:
      return kTriggerDaily;
    case ttWeekly:
      return kTriggerWeekly;
    case ttMonthlyDate:
      return kTriggerMonthly;
    case ttMonthlyDow:
      return kTriggerMonthlyDow;
    case ttOnIdle:
      return kTriggerIdle;
    case ttAtStartup:
      return kTriggerBoot;
    case ttAtLogon:
      return kTriggerLogon;
    case ttOnConnect:
    case ttOnDisconnect:
    case ttOnLock:
    case ttOnUnlock:
      return kTriggerSessionStateChange;
    default:
      return -1;
  }
}

// A kind without a service type (-1) never fires; any other kind answers as TriggerTypeFires does
// for its type.
bool TriggerKindFires(TTriggerType kind) {
  int type = ServiceTypeOfKind(kind);
  return type >= 0 && TriggerTypeFires(type);
}

std::vector<TTriggerType> FiringTriggerKinds() {
  std::vector<TTriggerType> kinds;
  // Walks every value from ttOnce up to but not including ttUnknown, so it depends on the
  // enumeration staying contiguous.
  for (int k = ttOnce; k < ttUnknown; ++k) {
    if (TriggerKindFires(static_cast<TTriggerType>(k)))
      kinds.push_back(static_cast<TTriggerType>(k));
  }
  return kinds;
}

// Only the calendar, idle, boot and logon types map back. Session-state, event, registration and
// every other type give ttUnknown here, and ServiceTriggerToRecord resolves session triggers by
// StateChange itself.
TTriggerType KindOfServiceTrigger(const TriggerDef& t) {
  switch (t.Type) {
    case kTriggerTime:
      return ttOnce;
    case kTriggerDaily:
      return ttDaily;
    case kTriggerWeekly:
      return ttWeekly;
    case kTriggerMonthly:
      return ttMonthlyDate;
    case kTriggerMonthlyDow:
      return ttMonthlyDow;
    case kTriggerIdle:
      return ttOnIdle;
    case kTriggerBoot:
      return ttAtStartup;
    case kTriggerLogon:
      return ttAtLogon;
    default:
      return ttUnknown;
  }
}

// The seconds are always ":00" because the record keeps only hours and minutes: hour 9 and minute
// 5 give "09:05:00".
std::string RecordStartTimeText(const TaskTriggerRecord& r) {
  return Two(r.wStartHour) + ":" + Two(r.wStartMinute) + ":00";
}

std::string RecordBeginText(const TaskTriggerRecord& r) {
  return DateText(r.wBeginYear, r.wBeginMonth, r.wBeginDay) + "T" + RecordStartTimeText(r);
}

// Midnight of the end day, whereas RecordToServiceTrigger uses the last second of that day.
std::string RecordEndText(const TaskTriggerRecord& r) {
  return DateText(r.wEndYear, r.wEndMonth, r.wEndDay) + "T00:00:00";
}

// The kind comes from the caller rather than from r.TriggerType, and it selects both the service
// type and which union view is read.
TriggerDef RecordToServiceTrigger(const TaskTriggerRecord& r, int kind, int vista_weeks,
                                  const std::string& user_name) {
  TriggerDef t;
  t.Type = ServiceTypeOfKind(static_cast<TTriggerType>(kind));
  // A begin date that is not a real date, or an hour or minute out of range, leaves StartBoundary
  // as TriggerDef's default.
  if (IsValidDate(r.wBeginYear, r.wBeginMonth, r.wBeginDay) && r.wStartHour < 24 &&
      r.wStartMinute < 60) {
    t.StartBoundary = RecordBeginText(r);
  }
  // An end boundary needs both the has-end-date flag and a valid end date. 23:59:59 keeps the
  // whole end day inside the trigger's range.
  if ((r.rgFlags & kTriggerFlagHasEndDate) != 0 &&
      IsValidDate(r.wEndYear, r.wEndMonth, r.wEndDay)) {
    t.EndBoundary = DateText(r.wEndYear, r.wEndMonth, r.wEndDay) + "T23:59:59";
  }
  t.Enabled = (r.rgFlags & kTriggerFlagDisabled) == 0;
  // A duration is kept only together with an interval; a duration without an interval is dropped.
  if (r.MinutesInterval > 0) {
    t.Repetition.Interval = MinutesToIsoDuration(r.MinutesInterval);
    if (r.MinutesDuration > 0) t.Repetition.Duration = MinutesToIsoDuration(r.MinutesDuration);
  }
  t.Repetition.StopAtDurationEnd = (r.rgFlags & kTriggerFlagKillAtDurationEnd) != 0;
  switch (kind) {
    case ttDaily:
      // A stored interval of 0 is read as 1, that is, every day here and every week below.
      t.DaysInterval = r.Type.Daily.DaysInterval == 0 ? 1 : r.Type.Daily.DaysInterval;
      break;
    case ttWeekly:
      t.WeeksInterval = r.Type.Weekly.WeeksInterval == 0 ? 1 : r.Type.Weekly.WeeksInterval;
      t.DaysOfWeek = r.Type.Weekly.rgfDaysOfTheWeek;
      break;
    case ttMonthlyDate:
      t.DaysOfMonth = r.Type.MonthlyDate.rgfDays;
      t.MonthsOfYear = r.Type.MonthlyDate.rgfMonths;
      break;
    case ttMonthlyDow:
      t.DaysOfWeek = r.Type.MonthlyDOW.rgfDaysOfTheWeek;
      t.MonthsOfYear = r.Type.MonthlyDOW.rgfMonths;
      // Bits 0-3 of vista_weeks stay the first four weeks, and bit 4 sets both 0x10 and
      // RunOnLastWeekOfMonth: 0x12 gives WeeksOfMonth 0x12, the second and last weeks.
      if (vista_weeks != 0) {
        t.WeeksOfMonth = (vista_weeks & 0xF) | ((vista_weeks & 0x10) != 0 ? 0x10 : 0);
        t.RunOnLastWeekOfMonth = (vista_weeks & 0x10) != 0;
      } else {
        // The record's single week number becomes one bit: 3 gives 0x4, 5 gives 0x10 and also sets
        // RunOnLastWeekOfMonth, and 0 gives no weeks.
        int w = r.Type.MonthlyDOW.wWhichWeek;
        t.WeeksOfMonth = w == 0 ? 0 : static_cast<uint16_t>(1u << (w - 1));
        t.RunOnLastWeekOfMonth = w == 5;
      }
      break;
    case ttAtLogon:
      t.UserId = user_name;
      break;
    // The codes 3, 4, 7 and 8 match the ones EventOfTrigger recognises for connect, disconnect,
    // lock and unlock.
    case ttOnConnect:
      t.StateChange = 3;
      t.UserId = user_name;
      break;
    case ttOnDisconnect:
      t.StateChange = 4;
      t.UserId = user_name;
      break;
    case ttOnLock:
      t.StateChange = 7;
      t.UserId = user_name;
      break;
    case ttOnUnlock:
      t.StateChange = 8;
      t.UserId = user_name;
      break;
    default:
      break;
  }
  return t;
}

TaskTriggerRecord ServiceTriggerToRecord(const TriggerDef& t) {
  // Fields not set below keep TaskTriggerRecord's defaults, so a trigger without a start leaves
  // the begin date and time at zero.
  TaskTriggerRecord r;
  TDateTime start = IsoToDateTime(t.StartBoundary);
  // An IsoToDateTime result of 0 is treated as no boundary, so nothing is copied.
  if (start != 0) {
    DateTime c = DecodeDateTime(start);
    r.wBeginYear = static_cast<uint16_t>(c.year);
    r.wBeginMonth = static_cast<uint16_t>(c.month);
    r.wBeginDay = static_cast<uint16_t>(c.day);
    r.wStartHour = static_cast<uint16_t>(c.hour);
    r.wStartMinute = static_cast<uint16_t>(c.minute);
  }
  // Only the end's date is kept, and its time of day is lost. RecordToServiceTrigger turns it back
  // into 23:59:59 of that day.
  TDateTime end = IsoToDateTime(t.EndBoundary);
  if (end != 0) {
    DateTime c = DecodeDateTime(end);
    r.wEndYear = static_cast<uint16_t>(c.year);
    r.wEndMonth = static_cast<uint16_t>(c.month);
    r.wEndDay = static_cast<uint16_t>(c.day);
    r.rgFlags |= kTriggerFlagHasEndDate;
  }
  if (!t.Enabled) r.rgFlags |= kTriggerFlagDisabled;
  if (t.Repetition.StopAtDurationEnd) r.rgFlags |= kTriggerFlagKillAtDurationEnd;
  r.MinutesInterval = IsoDurationToMinutes(t.Repetition.Interval);
  r.MinutesDuration = IsoDurationToMinutes(t.Repetition.Duration);
  TTriggerType kind = KindOfServiceTrigger(t);
  // Any state change other than 3, 4 or 7 is recorded as ttOnUnlock. Types with no kind are stored
  // as ttUnknown with empty details.
  if (t.Type == kTriggerSessionStateChange) {
    kind = t.StateChange == 3   ? ttOnConnect
           : t.StateChange == 4 ? ttOnDisconnect
           : t.StateChange == 7 ? ttOnLock
                                : ttOnUnlock;
  }
  r.TriggerType = kind;
  switch (kind) {
    case ttDaily:
      // These casts keep only the low 16 bits, so values above 65535 wrap.
      r.Type.Daily.DaysInterval = static_cast<uint16_t>(t.DaysInterval);
      break;
    case ttWeekly:
      r.Type.Weekly.WeeksInterval = static_cast<uint16_t>(t.WeeksInterval);
      r.Type.Weekly.rgfDaysOfTheWeek = static_cast<uint16_t>(t.DaysOfWeek);
      break;
    case ttMonthlyDate:
      r.Type.MonthlyDate.rgfDays = t.DaysOfMonth;
      r.Type.MonthlyDate.rgfMonths = static_cast<uint16_t>(t.MonthsOfYear);
      break;
    case ttMonthlyDow: {
      r.Type.MonthlyDOW.rgfDaysOfTheWeek = static_cast<uint16_t>(t.DaysOfWeek);
      r.Type.MonthlyDOW.rgfMonths = static_cast<uint16_t>(t.MonthsOfYear);
      // The record holds one week, so only the highest set bit among the low 16 survives:
      // WeeksOfMonth 0x5 (first and third) gives wWhichWeek 3, and 0x10 gives 5. With no bits set,
      // RunOnLastWeekOfMonth chooses between 5 and 0.
      int w = t.WeeksOfMonth, highest = -1;
      for (int i = 0; i < 16; ++i) {
        if ((w >> i & 1) != 0) highest = i;
      }
      r.Type.MonthlyDOW.wWhichWeek =
          static_cast<uint16_t>(w != 0 ? highest + 1 : (t.RunOnLastWeekOfMonth ? 5 : 0));
      break;
    }
    default:
      break;
  }
  return r;
}

std::string WeekdayNamesText(int mask) {
  // langinfo's DAY_1 is Sunday, so bit 0 is Sunday, and mask 0x22 names Monday and Friday in the
  // locale's language. Bits above 6 are ignored.
  static const nl_item kDays[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  std::string out;
  for (int i = 0; i < 7; ++i) {
    if ((mask >> i & 1) != 0) out = Joined(out, nl_langinfo(kDays[i]));
  }
  return out;
}

std::string MonthNumbersText(int mask) {
  std::string out;
  // Bit i names month i + 1: 0x801 gives "1, 12".
  for (int i = 0; i < 12; ++i) {
    if ((mask >> i & 1) != 0) out = Joined(out, std::to_string(i + 1));
  }
  return out;
}

std::string DescribeServiceTrigger(const TriggerDef& t) {
  // Time and date are formatted from StartBoundary up front, even for types whose text uses
  // neither.
  TDateTime start = IsoToDateTime(t.StartBoundary);
  std::string time = FormatLocale(start, "%X");
  std::string date = FormatLocale(start, "%x");
  char buf[512];
  switch (t.Type) {
    case kTriggerEvent:
      return "At event";
    case kTriggerTime:
      return "At " + time + " on " + date;
    case kTriggerDaily:
      if (t.DaysInterval <= 1) return "At " + time + " every day";
      return "At " + time + " every " + std::to_string(t.DaysInterval) + " days";
    case kTriggerWeekly:
      if (t.WeeksInterval <= 1) {
        return "At " + time + " every " + WeekdayNamesText(t.DaysOfWeek) +
               " of every week, starting " + date;
      }
      return "At " + time + " every " + WeekdayNamesText(t.DaysOfWeek) + " of every " +
             std::to_string(t.WeeksInterval) + " weeks, starting " + date;
    case kTriggerMonthly: {
      std::string days;
      // Bit d - 1 stands for day d, so DaysOfMonth 0x5 gives "1, 3".
      for (int d = 1; d <= 31; ++d) {
        if ((t.DaysOfMonth >> (d - 1) & 1) != 0) days = Joined(days, std::to_string(d));
      }
      return "At " + time + " on day " + days + " of month " + MonthNumbersText(t.MonthsOfYear) +
             ", starting " + date;
    }
    case kTriggerMonthlyDow: {
      static const char* kWeeks[] = {"First", "Second", "Third", "Fourth", "Last"};
      std::string weeks;
      for (int i = 1; i <= 5; ++i) {
        if ((t.WeeksOfMonth >> (i - 1) & 1) != 0) weeks = Joined(weeks, kWeeks[i - 1]);
      }
      // RunOnLastWeekOfMonth adds "Last" only when bit 4 has not already named it, so the word
      // never appears twice.
      if ((t.WeeksOfMonth & 0x10) == 0 && t.RunOnLastWeekOfMonth) weeks = Joined(weeks, "Last");
      return "Runs at " + time + " on the " + weeks + " " + WeekdayNamesText(t.DaysOfWeek) +
             " of month " + MonthNumbersText(t.MonthsOfYear) + ", starting " + date;
    }
    case kTriggerIdle:
      return "When computer is idle";
    case kTriggerRegistration:
      return "At task creation/modification";
    case kTriggerBoot:
      return "On system startup";
    case kTriggerLogon:
      return "At logon";
    case kTriggerSessionStateChange:
      switch (t.StateChange) {
        case 3:
          return "At connect to user session";
        case 4:
          return "At disconnect from user session";
        case 7:
          return "At session lock";
        // State changes other than 3, 4 and 7, including unrecognised ones, read as unlock.
        default:
          return "At session unlock";
      }
    default:
      // Any other type is shown by its numeric value.
      std::snprintf(buf, sizeof(buf), "Trigger %d", t.Type);
      return buf;
  }
}

}  // namespace lorvant
