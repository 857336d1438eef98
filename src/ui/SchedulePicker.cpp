/*
 * Builds the schedule panels for the task wizard and for the other (properties) style, one stacked
 * panel per kind of trigger, and moves a trigger's schedule between those panels and its record.
 * Load fills the panel of a trigger's kind from the record, Read gathers the shown fields into a
 * TScheduleInput, and WriteTrigger copies such an input into a trigger's details. The wizard style
 * picks one month day and one weekday; the other style uses check lists and has an extra empty
 * panel for kinds without details. Day, weekday and month choices travel as bit masks, bit i for
 * item i.
 */
#include "ui/SchedulePicker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <span>

#include "taskscheduler/Triggers.h"

namespace lorvant {
namespace {

// Combo order matters: index i stands for week i+1, which Read stores in which_week and Load
// subtracts back, and the fifth entry is the last week.
const char* const kWeeksOfTheMonth[] = {"First", "Second", "Third", "Forth", "Last"};
// Index 0 is Sunday, so a weekday's index is also its bit in a weekday mask: Tuesday, index 2, is
// bit 0x4.
const char* const kWeekdaysFromSunday[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

// Copies each C string, in order, into a QStringList; a fixed array converts to the span along
// with its length.
QStringList Texts(std::span<const char* const> texts) {
  QStringList list;
  for (const char* t : texts) list << t;
  return list;
}

// A list of check boxes that wraps along the panel, bit i for row i.
QListWidget* DaysList(const QStringList& days, const char* name, int height, QWidget* parent) {
  QListWidget* list = CheckList(days, name, parent);
  list->setFlow(QListView::LeftToRight);
  list->setWrapping(true);
  list->setMaximumHeight(height);
  return list;
}

uint32_t CheckedMask(const QListWidget* list) {
  // Row r sets bit r: checked days 1 and 3 of the month, rows 0 and 2, give 0b101 = 5; the lists
  // here hold at most 31 rows, within the 32 bits.
  uint32_t mask = 0;
  for (int row = 0; row < list->count(); ++row) {
    if (Checked(list, row)) mask |= 1u << row;
  }
  return mask;
}

void SetCheckedMask(QListWidget* list, uint32_t mask) {
  // Every row is written, so a box whose bit is clear is unchecked rather than left as it was.
  for (int row = 0; row < list->count(); ++row) SetChecked(list, row, (mask & (1u << row)) != 0);
}

// A one-bit mask's bit; the first set bit of any other mask, 0 for none.
int LowestBit(uint32_t mask) {
  // Scans from bit 0 upward: 0x28 (bits 3 and 5) gives 3; an empty mask also gives 0, which the
  // wizard shows as day 1 or as Sunday.
  for (int bit = 0; bit < 32; ++bit) {
    if ((mask & (1u << bit)) != 0) return bit;
  }
  return 0;
}

}  // namespace

void WriteTrigger(TTrigger* trigger, const TScheduleInput& in, TDateTime today) {
  // The details are read first so that the fields this kind does not set keep their values when
  // written back.
  TriggerTypeUnion details = trigger->GetDetails();
  // The start time is set before the kind is checked, so it changes even for kinds the switch
  // leaves alone.
  trigger->SetStartTime(FromQTime(in.time));
  switch (trigger->GetTriggerType()) {
    case ttOnce:
      trigger->SetBeginDate(FromQDate(in.date));
      break;
    case ttDaily:
      trigger->SetBeginDate(FromQDate(in.date));
      details.Daily.DaysInterval = in.days_interval;
      break;
    case ttWeekly:
      // Weekly and monthly-by-date triggers take today as their begin date; only once and daily
      // read a date from the panel.
      trigger->SetBeginDate(today);
      details.Weekly.WeeksInterval = in.weeks_interval;
      details.Weekly.rgfDaysOfTheWeek = in.weekdays;
      break;
    case ttMonthlyDate:
      trigger->SetBeginDate(today);
      details.MonthlyDate.rgfDays = in.month_days;
      details.MonthlyDate.rgfMonths = in.months;
      break;
    // Monthly by weekday sets no begin date, so the trigger's begin date stays as it was.
    case ttMonthlyDow:
      details.MonthlyDOW.wWhichWeek = in.which_week;
      details.MonthlyDOW.rgfDaysOfTheWeek = in.weekdays;
      details.MonthlyDOW.rgfMonths = in.months;
      break;
    default:
      // Other kinds return before SetDetails, so their details are not rewritten.
      return;
  }
  trigger->SetDetails(details);
}

TSchedulePicker::TSchedulePicker(Style style, QWidget* parent)
    : QStackedWidget(parent), style_(style) {
  // Only the properties style gets the empty panel, shown for kinds without schedule details.
  if (!Wizard()) none_ = new QWidget();
  BuildOncePanel();
  BuildDailyPanel();
  BuildWeeklyPanel();
  BuildMonthlyPanel();
  // Added first, the empty panel is index 0 in the properties style; in the wizard the once panel
  // is.
  if (none_ != nullptr) addWidget(none_);
  for (QWidget* panel : {once_, daily_, weekly_, monthly_}) addWidget(panel);
}

QTimeEdit* TSchedulePicker::NewTimeEdit(QWidget* parent) const {
  auto* picker = new QTimeEdit(parent);
  if (Wizard()) picker->setDisplayFormat("HH:mm");
  return picker;
}

QDateEdit* TSchedulePicker::NewDateEdit(QWidget* parent) const {
  auto* picker = new QDateEdit(parent);
  if (Wizard()) picker->setCalendarPopup(true);
  return picker;
}

QFormLayout* TSchedulePicker::NewForm(QWidget* panel) const {
  auto* form = new QFormLayout(panel);
  if (Wizard()) {
    form->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel("Select the time and day you want this task to start.", panel);
    intro->setWordWrap(true);
    form->addRow(intro);
  }
  return form;
}

void TSchedulePicker::BuildOncePanel() {
  once_ = new QWidget();
  once_time_ = NewTimeEdit(once_);
  once_time_->setObjectName("onceTime");
  once_date_ = NewDateEdit(once_);
  once_date_->setObjectName("onceDate");
  QFormLayout* form = NewForm(once_);
  form->addRow(BuddyLabel("Start &time:", once_time_, once_), once_time_);
  form->addRow(BuddyLabel("Start &date:", once_date_, once_), once_date_);
}

void TSchedulePicker::BuildDailyPanel() {
  daily_ = new QWidget();
  daily_time_ = NewTimeEdit(daily_);
  daily_time_->setObjectName("dailyTime");
  // The wizard made the date after the interval, the properties before:
  // the order of making is the order of the keyboard's focus.
  if (!Wizard()) daily_date_ = NewDateEdit(daily_);
  every_day_ = new QRadioButton("Every d&ay", daily_);
  every_day_->setObjectName("everyDay");
  every_n_days_ = new QRadioButton("&Every", daily_);
  every_n_days_->setObjectName("everyNDays");
  days_interval_ = new QSpinBox(daily_);
  days_interval_->setObjectName("daysInterval");
  days_interval_->setRange(1, 255);
  days_interval_->setAccessibleName("Every how many days");
  every_day_->setChecked(true);
  // The spin box starts disabled because Every day starts checked and toggled fires only on a
  // change; from here on every_n_days_ switches it.
  days_interval_->setEnabled(false);
  connect(every_n_days_, &QRadioButton::toggled, days_interval_, &QWidget::setEnabled);
  if (Wizard()) daily_date_ = NewDateEdit(daily_);
  daily_date_->setObjectName("dailyDate");

  auto* every = new QHBoxLayout();
  every->addWidget(every_n_days_);
  every->addWidget(days_interval_);
  every->addWidget(new QLabel("days", daily_));
  every->addStretch(1);
  auto* perform = new QVBoxLayout();
  perform->addWidget(every_day_);
  perform->addLayout(every);
  QFormLayout* form = NewForm(daily_);
  form->addRow(BuddyLabel("Start &time:", daily_time_, daily_), daily_time_);
  auto* perform_label = new QLabel("Perform this task:", daily_);
  perform_label->setBuddy(every_day_);
  form->addRow(perform_label, perform);
  form->addRow(BuddyLabel("Start &date:", daily_date_, daily_), daily_date_);
}

void TSchedulePicker::BuildWeeklyPanel() {
  weekly_ = new QWidget();
  weekly_time_ = NewTimeEdit(weekly_);
  weekly_time_->setObjectName("weeklyTime");
  weeks_interval_ = new QSpinBox(weekly_);
  weeks_interval_->setObjectName("weeksInterval");
  weeks_interval_->setRange(1, 52);
  weeks_interval_->setAccessibleName("Every how many weeks");

  auto* days = new QGridLayout();
  weekdays_ = MakeWeekdayBoxes(weekly_, days);
  // Each weekday box forwards its toggles as daysChanged, which the wizard uses to re-check Next.
  for (QCheckBox* box : weekdays_) {
    connect(box, &QCheckBox::toggled, this, &TSchedulePicker::daysChanged);
  }
  auto* every = new QHBoxLayout();
  auto* every_label = new QLabel("Every", weekly_);
  every_label->setBuddy(weeks_interval_);
  every->addWidget(every_label);
  every->addWidget(weeks_interval_);
  every->addWidget(new QLabel("weeks", weekly_));
  every->addStretch(1);
  QFormLayout* form = NewForm(weekly_);
  form->addRow(BuddyLabel("Start &time:", weekly_time_, weekly_), weekly_time_);
  form->addRow(every);
  form->addRow(new QLabel("Select the week day below:", weekly_));
  form->addRow(days);
}

void TSchedulePicker::BuildMonthlyPanel() {
  monthly_ = new QWidget();
  monthly_time_ = NewTimeEdit(monthly_);
  monthly_time_->setObjectName("monthlyTime");
  by_date_ = new QRadioButton("&Day", monthly_);
  by_date_->setObjectName("byDate");
  // The wizard picks one day of the month with a spin box; the other style offers a check list of
  // all 31 days.
  if (Wizard()) {
    month_day_ = new QSpinBox(monthly_);
    month_day_->setObjectName("monthDay");
    month_day_->setRange(1, 31);
    month_day_->setAccessibleName("Day of the month");
  } else {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString::number(d);
    month_days_ = DaysList(days, "Days of the month", 90, monthly_);
    month_days_->setObjectName("monthDays");
  }
  by_weekday_ = new QRadioButton("T&he", monthly_);
  by_weekday_->setObjectName("byWeekday");
  which_week_ = new QComboBox(monthly_);
  which_week_->setObjectName("whichWeek");
  which_week_->addItems(Texts(kWeeksOfTheMonth));
  which_week_->setAccessibleName("Week of the month");
  if (Wizard()) {
    weekday_ = new QComboBox(monthly_);
    weekday_->setObjectName("weekday");
    weekday_->addItems(Texts(kWeekdaysFromSunday));
    weekday_->setAccessibleName("Day of the week");
    by_date_->setChecked(true);
  } else {
    weekday_list_ = DaysList(Texts(kWeekdaysFromSunday), "Days of the week", 60, monthly_);
    weekday_list_->setObjectName("weekdays");
  }
  // Both radio buttons share monthly_ as parent and are exclusive, so toggled on by_date_ covers
  // both ways: checked enables the day field, unchecked the week and weekday fields.
  connect(by_date_, &QRadioButton::toggled, this, &TSchedulePicker::ChooseMonthlyWay);
  // By date was checked before the connection above existed, so that toggle was never delivered
  // and the weekday fields are disabled by this direct call.
  if (Wizard()) ChooseMonthlyWay(true);

  auto* months = new QGridLayout();
  months_ = MakeMonthBoxes(monthly_, months);
  for (QCheckBox* box : months_) {
    connect(box, &QCheckBox::toggled, this, &TSchedulePicker::daysChanged);
  }
  auto* by_weekday = new QHBoxLayout();
  by_weekday->addWidget(by_weekday_);
  by_weekday->addWidget(which_week_);
  // weekday_ exists only in the wizard; the other style puts its weekday list on a row of its own
  // below.
  if (weekday_ != nullptr) by_weekday->addWidget(weekday_);
  by_weekday->addStretch(1);
  QFormLayout* form = NewForm(monthly_);
  form->addRow(BuddyLabel("Start &time:", monthly_time_, monthly_), monthly_time_);
  if (Wizard()) {
    auto* by_date = new QHBoxLayout();
    by_date->addWidget(by_date_);
    by_date->addWidget(month_day_);
    by_date->addStretch(1);
    form->addRow(by_date);
    form->addRow(by_weekday);
  } else {
    form->addRow(by_date_, month_days_);
    form->addRow(by_weekday);
    form->addRow(weekday_list_);
  }
  form->addRow(new QLabel("of the month(s):", monthly_));
  form->addRow(months);
}

void TSchedulePicker::ChooseMonthlyWay(bool by_date) {
  // The two styles keep the same choice in different widgets, so the field to switch is picked by
  // style; the one not built is nullptr and is never touched.
  QWidget* day = Wizard() ? static_cast<QWidget*>(month_day_) : month_days_;
  QWidget* weekday = Wizard() ? static_cast<QWidget*>(weekday_) : weekday_list_;
  day->setEnabled(by_date);
  which_week_->setEnabled(!by_date);
  weekday->setEnabled(!by_date);
}

void TSchedulePicker::ShowKind(TTriggerType kind) {
  switch (kind) {
    case ttOnce:
      setCurrentWidget(once_);
      break;
    case ttDaily:
      setCurrentWidget(daily_);
      break;
    case ttWeekly:
      setCurrentWidget(weekly_);
      break;
    case ttMonthlyDate:
    case ttMonthlyDow:
      setCurrentWidget(monthly_);
      break;
    default:
      // In the wizard there is no empty panel, so an unknown kind leaves the current panel shown.
      if (none_ != nullptr) setCurrentWidget(none_);
      break;
  }
}

void TSchedulePicker::SetStart(const QDateTime& start) {
  // Only the once and daily panels have a start date; all four take the time.
  for (QDateEdit* d : {once_date_, daily_date_}) d->setDate(start.date());
  for (QTimeEdit* t : {once_time_, daily_time_, weekly_time_, monthly_time_}) {
    t->setTime(start.time());
  }
}

void TSchedulePicker::Load(TTrigger* trigger, const QDateTime& start) {
  const TTriggerType kind = trigger->GetTriggerType();
  ShowKind(kind);
  switch (kind) {
    case ttOnce:
      once_date_->setDate(start.date());
      once_time_->setTime(start.time());
      break;
    case ttDaily: {
      daily_date_->setDate(start.date());
      daily_time_->setTime(start.time());
      const int interval = trigger->GetDailyTrigger().Type.Daily.DaysInterval;
      (interval == 1 ? every_day_ : every_n_days_)->setChecked(true);
      days_interval_->setValue(interval);
      break;
    }
    case ttWeekly: {
      weekly_time_->setTime(start.time());
      const TaskTriggerRecord r = trigger->GetWeeklyTrigger();
      SetWeekdayMask(weekdays_, r.Type.Weekly.rgfDaysOfTheWeek);
      weeks_interval_->setValue(r.Type.Weekly.WeeksInterval);
      break;
    }
    case ttMonthlyDate:
    case ttMonthlyDow: {
      const bool by_date = kind == ttMonthlyDate;
      by_date_->setChecked(by_date);
      by_weekday_->setChecked(!by_date);
      // Only the radio button of the trigger's own kind stays enabled, so the monthly way cannot
      // be switched on an existing trigger.
      by_date_->setEnabled(by_date);
      by_weekday_->setEnabled(!by_date);
      ChooseMonthlyWay(by_date);
      monthly_time_->setTime(start.time());
      if (by_date) {
        const TaskTriggerRecord r = trigger->GetMonthlyTrigger();
        SetMonthMask(months_, r.Type.MonthlyDate.rgfMonths);
        if (month_days_ != nullptr) SetCheckedMask(month_days_, r.Type.MonthlyDate.rgfDays);
        // The spin box shows one day only, the lowest set: a mask with days 5 and 20 (bits 4 and
        // 19) shows 5.
        if (month_day_ != nullptr) month_day_->setValue(LowestBit(r.Type.MonthlyDate.rgfDays) + 1);
      } else {
        const TaskTriggerRecord r = trigger->GetMonthlyDOWTrigger();
        SetMonthMask(months_, r.Type.MonthlyDOW.rgfMonths);
        which_week_->setCurrentIndex(r.Type.MonthlyDOW.wWhichWeek - 1);
        const uint16_t weekdays = r.Type.MonthlyDOW.rgfDaysOfTheWeek;
        if (weekday_list_ != nullptr) SetCheckedMask(weekday_list_, weekdays);
        // One weekday only, the lowest set bit: Monday and Friday (bits 1 and 5) show Monday.
        if (weekday_ != nullptr) weekday_->setCurrentIndex(LowestBit(weekdays));
      }
      break;
    }
    default:
      break;
  }
}

TScheduleInput TSchedulePicker::Read(TTriggerType kind) const {
  TScheduleInput in;
  switch (kind) {
    case ttOnce:
      in.time = once_time_->time();
      in.date = once_date_->date();
      break;
    case ttDaily:
      in.time = daily_time_->time();
      in.date = daily_date_->date();
      in.days_interval =
          static_cast<uint16_t>(every_day_->isChecked() ? 1 : days_interval_->value());
      break;
    case ttWeekly:
      in.time = weekly_time_->time();
      in.weeks_interval = static_cast<uint16_t>(weeks_interval_->value());
      in.weekdays = WeekdayMask(weekdays_);
      break;
    default:  // the monthly kinds
      in.time = monthly_time_->time();
      in.months = MonthMask(months_);
      in.which_week = static_cast<uint16_t>(which_week_->currentIndex() + 1);
      if (Wizard()) {
        // Day 15 in the spin box gives 1u << 14 = 0x4000.
        in.month_days = 1u << (month_day_->value() - 1);
        const int weekday = weekday_->currentIndex();
        // An empty combo has index -1 and gives no weekday; Tuesday, index 2, gives 0x4.
        in.weekdays = weekday < 0 ? 0 : static_cast<uint16_t>(1u << weekday);
      } else {
        in.month_days = CheckedMask(month_days_);
        in.weekdays = static_cast<uint16_t>(CheckedMask(weekday_list_));
      }
      break;
  }
  return in;
}

TTriggerType TSchedulePicker::MonthlyKind() const {
  return by_weekday_->isChecked() ? ttMonthlyDow : ttMonthlyDate;
}

bool TSchedulePicker::Complete(TTriggerType kind) const {
  // A weekly schedule needs at least one weekday and a monthly one at least one month; once and
  // daily always count as complete.
  if (kind == ttWeekly) return AnyChecked(weekdays_);
  if (kind == ttMonthlyDate || kind == ttMonthlyDow) return AnyChecked(months_);
  return true;
}

QWidget* TSchedulePicker::FirstField() const {
  // Returns the time field, the first field of each panel; the empty panel gives nullptr.
  const QWidget* panel = currentWidget();
  if (panel == once_) return once_time_;
  if (panel == daily_) return daily_time_;
  if (panel == weekly_) return weekly_time_;
  if (panel == monthly_) return monthly_time_;
  return nullptr;
}

}  // namespace lorvant
