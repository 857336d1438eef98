/*
 * Helpers shared by the scheduled-task windows: converting between the scheduler's TDateTime and
 * Qt's date and time types, formatting those values in the user's locale, and picking file and
 * program icons. It also builds labelled fields, weekday and month check-box grids, and checkable
 * lists. The mask functions map a row of boxes to a bit mask and back, using the tables below for
 * each box's bit. ScopedActivation's destructor undoes the Activate its constructor made.
 */
#include "ui/TaskWindowsUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStyle>

#include "schedcore/SchedSystem.h"

// The static windows library carries the icon; it must be registered.
static void InitTaskWindowResources() { Q_INIT_RESOURCE(lorvant); }

namespace lorvant {

QString TaskStatusText(TTaskStatus status) {
  // Indexed by the status's numeric value; any value past the table's end reads "Unknown".
  static const char* const kTexts[] = {
      "Ready",      "Running",           "Disabled", "Has not run", "No more runs", "Not scheduled",
      "Terminated", "No valid triggers", "Unknown",  "Disabled",    "Queued",       "Ready",
      "Running"};
  auto index = static_cast<size_t>(status);
  return index < std::size(kTexts) ? QString(kTexts[index]) : QString("Unknown");
}

TDateTime SchedNow() { return EpochToDateTime(NowSeconds()); }

QDateTime ToQDateTime(TDateTime value) {
  DateTime t = DecodeDateTime(value);
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

TDateTime FromQDate(const QDate& date) {
  DateTime t;
  t.year = date.year();
  t.month = date.month();
  t.day = date.day();
  return EncodeDateTime(t);
}

TDateTime FromQTime(const QTime& time) {
  DateTime t;
  // FromQDateTime adds this to FromQDate's value, so the time is encoded on a fixed base day and
  // the picker's date comes from FromQDate alone.
  t.year = 1899;
  t.month = 12;
  t.day = 30;
  t.hour = time.hour();
  t.minute = time.minute();
  t.second = time.second();
  return EncodeDateTime(t);
}

TDateTime FromQDateTime(const QDateTime& value) {
  return FromQDate(value.date()) + FromQTime(value.time());
}

namespace {

// The locale's long time format without the time zone, which a wall-clock
// time of the scheduler does not carry.
QString LongTimeFormat() {
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // Drops each run of "t" with the blanks before it, e.g. "HH:mm:ss t" becomes "HH:mm:ss".
  format.remove(QRegularExpression("\\s*t+"));
  return format.trimmed();
}

}  // namespace

QString ListDateTimeText(TDateTime value) {
  // Values up to 1.0 are shown as "Never" instead of being decoded into a date.
  if (value <= 1.0) return "Never";
  QDateTime dt = ToQDateTime(value);
  QLocale locale;
  return locale.toString(dt.date(), QLocale::ShortFormat) + " " +
         locale.toString(dt.time(), LongTimeFormat());
}

QString LongDateTimeText(TDateTime value) {
  if (value <= 1.0) return "Never";
  QDateTime dt = ToQDateTime(value);
  QLocale locale;
  return locale.toString(dt.time(), LongTimeFormat()) + ", " +
         locale.toString(dt.date(), QLocale::LongFormat);
}

QIcon FileIconByName(const std::string& path) {
  static QMimeDatabase db;
  // MatchExtension picks the type from the name alone, so the file need not exist or be readable.
  QMimeType type = db.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
  // Without an icon theme the style's file icon stands in.
  QIcon fallback = QIcon::fromTheme("application-x-executable",
                                    QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  // Falls back in order: the type's own icon, its generic icon, the theme's executable icon, then
  // the style's file icon.
  QIcon generic = QIcon::fromTheme(type.genericIconName(), fallback);
  return QIcon::fromTheme(type.iconName(), generic);
}

Outcome TriggerKindFiresHere(TTriggerType kind) {
  // An empty Outcome means the kind fires; otherwise the refusal text is chosen by kind.
  if (TriggerKindFires(kind)) return Outcome();
  // The session's events come from logind, over the system bus.
  return Outcome::Refused(kind == ttOnIdle ? "No session manager (logind) tells the scheduler "
                                             "when this computer is idle."
                          : kind == ttUnknown
                              ? "An unknown kind of schedule."
                              : "No session manager (logind) tells the scheduler of session "
                                "changes on this computer.");
}

ScopedActivation::~ScopedActivation() {
  // Deactivate(false) lets the task go unsaved; exceptions are swallowed because a throwing
  // destructor would end the program.
  try {
    item_->Deactivate(false);
  } catch (const std::exception&) {
    // letting go without saving changes nothing that could be lost
  }
}

QLabel* BuddyLabel(const QString& text, QWidget* field, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(field);
  // Strips accelerators and a final colon: "&Start time:" becomes the accessible name "Start
  // time".
  QString name = text;
  name.remove('&');
  if (name.endsWith(':')) name.chop(1);
  field->setAccessibleName(name);
  return label;
}

namespace {

// Indexed like kWeekdayNames, Monday first, but the bits start at Sunday: Monday is 0x2 and Sunday
// 0x1, so Monday and Sunday checked give 0x3.
constexpr uint16_t kWeekdayMasks[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x1};  // Monday first
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

template <size_t N>
std::array<QCheckBox*, N> MakeBoxes(const char* const (&names)[N], QWidget* parent,
                                    QGridLayout* grid) {
  std::array<QCheckBox*, N> boxes;
  for (size_t i = 0; i < N; ++i) {
    boxes[i] = new QCheckBox(names[i], parent);
    boxes[i]->setObjectName(names[i]);
    // Four columns: box i goes to row i / 4, column i % 4, so Friday (4) starts row 1 and December
    // (11) ends row 2 at column 3.
    grid->addWidget(boxes[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
  }
  return boxes;
}

}  // namespace

TWeekdayBoxes MakeWeekdayBoxes(QWidget* parent, QGridLayout* grid) {
  return MakeBoxes(kWeekdayNames, parent, grid);
}

uint16_t WeekdayMask(const TWeekdayBoxes& boxes) {
  uint16_t mask = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i]->isChecked()) mask |= kWeekdayMasks[i];
  }
  return mask;
}

void SetWeekdayMask(const TWeekdayBoxes& boxes, uint16_t mask) {
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked((mask & kWeekdayMasks[i]) != 0);
}

TMonthBoxes MakeMonthBoxes(QWidget* parent, QGridLayout* grid) {
  return MakeBoxes(kMonthNames, parent, grid);
}

uint16_t MonthMask(const TMonthBoxes& boxes) {
  uint16_t mask = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Bit i is month i, so March alone gives 1 << 2 = 4; bits above 11 stay clear.
    if (boxes[i]->isChecked()) mask |= static_cast<uint16_t>(1u << i);
  }
  return mask;
}

void SetMonthMask(const TMonthBoxes& boxes, uint16_t mask) {
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked((mask & (1u << i)) != 0);
}

QListWidget* CheckList(const QStringList& entries, const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setAccessibleName(name);
  for (const QString& e : entries) {
    auto* item = new QListWidgetItem(e, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  return list;
}

bool Checked(const QListWidget* list, int row) {
  // row must exist: item() returns null for a row out of range.
  return list->item(row)->checkState() == Qt::Checked;
}

void SetChecked(QListWidget* list, int row, bool on) {
  list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QIcon ProgramIcon() {
  // The comma expression registers the resources once, on the first call, before the icon is
  // looked up; Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in a file-level
  // helper.
  static const bool registered = (InitTaskWindowResources(), true);
  (void)registered;
  return QIcon(":/lorvant.svg");
}

bool UserIsRoot() { return SchedSystem::Default()->IsRoot(); }

}  // namespace lorvant
