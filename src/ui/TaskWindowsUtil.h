// What the scheduled-task windows share: the status texts of the task
// list, date-times of the scheduler shown in the user's formats, the clock
// they read "now" from (the scheduler's, so tests can set it), a program's
// icon from the icon theme, and which schedule kinds fire on this machine.
#pragma once

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <cstdint>
#include <string>

#include "base/Outcome.h"
#include "schedcore/SchedTime.h"
#include "schedcore/TriggerRecord.h"
#include "taskscheduler/TaskItem.h"
#include "taskscheduler/Triggers.h"

class QGridLayout;
class QLabel;
class QListWidget;
class QWidget;

namespace lorvant {

// The task list's text for a status ("Ready", "Has not run", "Queued" …).
QString TaskStatusText(TTaskStatus status);

// The scheduler's "now" as a local date-time.
TDateTime SchedNow();
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);
// The date part and the time part of a picker's value as a TDateTime.
TDateTime FromQDate(const QDate& date);
TDateTime FromQTime(const QTime& time);

// "Never" unless value is greater than 1.0; else the user's short date and
// long time (list) or long time, comma and long date (properties).
QString ListDateTimeText(TDateTime value);
QString LongDateTimeText(TDateTime value);

// The icon theme's small icon for a file, chosen by its name alone (the
// file is not opened); a generic one when the theme has none.
QIcon FileIconByName(const std::string& path);

// Whether triggers of the kind fire on this machine (the scheduler says
// which); refused with why not, for a tooltip.
Outcome TriggerKindFiresHere(TTriggerType kind);

// Whether the user is root, who alone may raise a task's privileges or
// schedule it for another account.
bool UserIsRoot();

// A label for field with its accelerator; the field's accessible name is
// the label's text without "&" and a final ":".
QLabel* BuddyLabel(const QString& text, QWidget* field, QWidget* parent);

// Weekday boxes, Monday to Sunday, in a grid of four columns; the mask
// has bit 0 for Sunday … bit 6 for Saturday.
using TWeekdayBoxes = std::array<QCheckBox*, 7>;
TWeekdayBoxes MakeWeekdayBoxes(QWidget* parent, QGridLayout* grid);
uint16_t WeekdayMask(const TWeekdayBoxes& boxes);
void SetWeekdayMask(const TWeekdayBoxes& boxes, uint16_t mask);
// Month boxes, January to December; bit 0 for January … bit 11.
using TMonthBoxes = std::array<QCheckBox*, 12>;
TMonthBoxes MakeMonthBoxes(QWidget* parent, QGridLayout* grid);
uint16_t MonthMask(const TMonthBoxes& boxes);
void SetMonthMask(const TMonthBoxes& boxes, uint16_t mask);
// Whether any box is checked.
template <size_t N>
bool AnyChecked(const std::array<QCheckBox*, N>& boxes) {
  for (QCheckBox* b : boxes) {
    if (b->isChecked()) return true;
  }
  return false;
}

// A list of check boxes, one per entry, all clear; name is heard for it.
QListWidget* CheckList(const QStringList& entries, const char* name, QWidget* parent);
bool Checked(const QListWidget* list, int row);
void SetChecked(QListWidget* list, int row, bool on);

// The application's icon, for the wizard's side image.
QIcon ProgramIcon();

}  // namespace lorvant

namespace lorvant {

// Keeps a task activated for one scope and lets it go unsaved at its end.
class ScopedActivation {
 public:
  explicit ScopedActivation(TTaskItem* item) : item_(item) { item_->Activate(); }
  ~ScopedActivation();
  ScopedActivation(const ScopedActivation&) = delete;
  ScopedActivation& operator=(const ScopedActivation&) = delete;

 private:
  TTaskItem* item_;
};

}  // namespace lorvant
