// The schedule picker of the task windows: one panel of pickers for each
// kind of timed schedule (once, daily, weekly, monthly), what they say as a
// TScheduleInput, and how that input is written into a trigger.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QStackedWidget>
#include <QTime>
#include <cstdint>

#include "schedcore/TriggerRecord.h"
#include "ui/TaskWindowsUtil.h"

class QComboBox;
class QDateEdit;
class QFormLayout;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace lorvant {

class TTrigger;

// What the pickers say of a trigger of one kind.
struct TScheduleInput {
  QTime time;                   // every kind
  QDate date;                   // once and daily: the first day
  uint16_t days_interval = 1;   // daily
  uint16_t weeks_interval = 1;  // weekly
  uint16_t weekdays = 0;        // weekly, monthly by weekday: bit 0 Sunday
  uint32_t month_days = 0;      // monthly by date: bit d-1 for day d
  uint16_t months = 0;          // monthly kinds: bit 0 January
  uint16_t which_week = 1;      // monthly by weekday: 1 first … 5 last
};

// Writes the input into the trigger's record for its kind (a weekly or
// monthly-by-date trigger begins today), keeping the record's other
// details; the caller writes the triggers to the task.
void WriteTrigger(TTrigger* trigger, const TScheduleInput& input, TDateTime today);

class TSchedulePicker : public QStackedWidget {
  Q_OBJECT

 public:
  enum class Style {
    // Hours and minutes, a calendar for dates, a line saying what to do,
    // and one day of the month or one weekday: a new task's first schedule.
    kWizard,
    // Times to the second and any days of the month or weekdays, with an
    // empty panel for the kinds that have no pickers: an existing task's.
    kProperties,
  };

  explicit TSchedulePicker(Style style, QWidget* parent = nullptr);

  // Shows the pickers of kind; a kind without pickers shows the empty panel
  // (the properties style) or leaves the panel shown (the wizard's).
  void ShowKind(TTriggerType kind);
  // Sets every panel's start time, and the dates, to start.
  void SetStart(const QDateTime& start);
  // Shows the trigger's kind with its details, starting at start. A monthly
  // trigger keeps its way (by date or by weekday): the other is disabled.
  void Load(TTrigger* trigger, const QDateTime& start);
  // What the pickers say for a trigger of kind.
  TScheduleInput Read(TTriggerType kind) const;
  // ttMonthlyDate or ttMonthlyDow, as the monthly panel's way is chosen.
  TTriggerType MonthlyKind() const;
  // Whether a trigger of kind has what it needs to fire: a weekday for a
  // weekly one, a month for a monthly one.
  bool Complete(TTriggerType kind) const;
  // The shown panel's first field, for the focus; nullptr on the empty one.
  QWidget* FirstField() const;

 signals:
  // A weekday or a month was ticked or cleared.
  void daysChanged();

 private:
  void BuildOncePanel();
  void BuildDailyPanel();
  void BuildWeeklyPanel();
  void BuildMonthlyPanel();
  QTimeEdit* NewTimeEdit(QWidget* parent) const;
  QDateEdit* NewDateEdit(QWidget* parent) const;
  // The panel's form, with the wizard's line on top.
  QFormLayout* NewForm(QWidget* panel) const;
  void ChooseMonthlyWay(bool by_date);
  bool Wizard() const { return style_ == Style::kWizard; }

  Style style_;
  QWidget* none_ = nullptr;  // the properties style only
  QWidget* once_;
  QWidget* daily_;
  QWidget* weekly_;
  QWidget* monthly_;

  QTimeEdit* once_time_;
  QDateEdit* once_date_;
  QTimeEdit* daily_time_;
  QDateEdit* daily_date_;
  QRadioButton* every_day_;
  QRadioButton* every_n_days_;
  QSpinBox* days_interval_;
  QTimeEdit* weekly_time_;
  QSpinBox* weeks_interval_;
  TWeekdayBoxes weekdays_;  // Monday … Sunday
  QTimeEdit* monthly_time_;
  QRadioButton* by_date_;
  QRadioButton* by_weekday_;
  QComboBox* which_week_;
  TMonthBoxes months_;  // January … December
  // One day and one weekday (wizard), or any of them (properties).
  QSpinBox* month_day_ = nullptr;
  QComboBox* weekday_ = nullptr;
  QListWidget* month_days_ = nullptr;    // 1 … 31
  QListWidget* weekday_list_ = nullptr;  // Sunday … Saturday
};

}  // namespace lorvant
