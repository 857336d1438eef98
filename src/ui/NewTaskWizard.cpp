/*
 * A five-page dialog that builds a scheduler task item as the user goes forward. btnNextClick runs
 * the Leave step of the page being left, and shows the next page only if that step succeeds.
 * LeaveTaskName creates or replaces the item, LeaveTriggerDetails writes its trigger and
 * LeaveAccountInfo sets its account. Going back to the first two pages drops the item, so it is
 * made again from the fields. FirstGeneration, taken from the scheduler, decides which schedule
 * rows, controls and actions apply. RunNewTaskWizard runs the dialog and hands out the item only
 * when Finish was accepted.
 */
#include "ui/NewTaskWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "os/Env.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "taskscheduler/TaskScheduler.h"
#include "ui/ChoiceListView.h"
#include "ui/Desktop.h"
#include "ui/Mnemonics.h"
#include "ui/TaskPropsDlg.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {
namespace {

// Values follow the order the pages are added to stkPages, so a Page is also the stacked widget's
// index.
enum Page { kCustomData, kTaskName, kTriggerDetails, kAccountInfo, kFinished };

// The schedule list's entries and the kind each selects.
struct ScheduleEntry {
  const char* text;
  TTriggerType kind;
};
// Combo row i is kSchedules[i]; ComboBox1Change tests raw row numbers, so the order matters: 5 log
// on, 6 idle, 7 and 8 connection, 9 and 10 lock.
constexpr ScheduleEntry kSchedules[] = {
    {"One time only", ttOnce},
    {"Daily", ttDaily},
    {"Weekly", ttWeekly},
    {"Monthly", ttMonthlyDate},
    {"Wen my computer starts", ttAtStartup},
    {"When I log on", ttAtLogon},
    {"Wnen Idle", ttOnIdle},
    {"On connection to user session", ttOnConnect},
    {"On disconnect from user session", ttOnDisconnect},
    {"On workstation lock", ttOnLock},
    {"On workstation unlock", ttOnUnlock},
};
// The first generation lists rows 0 to 5, up to the log-on row.
constexpr int kFirstGenerationEntries = 6;

}  // namespace

TNewTaskWizard::TNewTaskWizard(TTaskScheduler* scheduler, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler) {
  setWindowTitle("Scheduled task wizard");
  stkPages = new QStackedWidget(this);
  stkPages->setObjectName("stkPages");
  // The assignment inside addWidget keeps each page's pointer for the name set next.
  stkPages->addWidget(tsCustomData = BuildCustomData());
  tsCustomData->setObjectName("tsCustomData");
  stkPages->addWidget(tsTaskName = BuildTaskName());
  tsTaskName->setObjectName("tsTaskName");
  stkPages->addWidget(tsTriggerDetails = BuildTriggerDetails());
  tsTriggerDetails->setObjectName("tsTriggerDetails");
  stkPages->addWidget(tsAccountInfo = BuildAccountInfo());
  tsAccountInfo->setObjectName("tsAccountInfo");
  stkPages->addWidget(tsFinished = BuildFinished());
  tsFinished->setObjectName("tsFinished");

  imgSide = new QLabel(this);
  imgSide->setObjectName("imgSide");
  imgSide->setPixmap(ProgramIcon().pixmap(64, 64));
  imgSide->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  imgSide->setMargin(12);
  imgSide->setAutoFillBackground(true);
  imgSide->setBackgroundRole(QPalette::Base);
  imgSide->setAccessibleName("Lorvant");
  lblPageCaption = new QLabel(this);
  lblPageCaption->setObjectName("lblPageCaption");
  QFont heading = lblPageCaption->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  lblPageCaption->setFont(heading);

  btnBack = new QPushButton("< &Back", this);
  btnBack->setObjectName("btnBack");
  btnNext = new QPushButton("&Next >", this);
  btnNext->setObjectName("btnNext");
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnNext->setDefault(true);
  connect(btnBack, &QPushButton::clicked, this, &TNewTaskWizard::btnBackClick);
  connect(btnNext, &QPushButton::clicked, this, &TNewTaskWizard::btnNextClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* page_column = new QVBoxLayout();
  page_column->addWidget(lblPageCaption);
  page_column->addSpacing(6);
  page_column->addWidget(stkPages, 1);
  auto* top = new QHBoxLayout();
  top->addWidget(imgSide);
  top->addLayout(page_column, 1);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addSpacing(8);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(line);
  layout->addLayout(buttons);

  // Every picker starts at the scheduler's next whole minute: the pickers
  // show minutes, and a one-time start at the current minute would have
  // passed by the time it is saved.
  const int64_t epoch = NowSeconds();
  // e.g. at 10:15:42 (epoch % 60 = 42), 42 is taken off and 60 added, giving 10:16:00; at exactly
  // 10:15:00 the result is still 10:16:00.
  const QDateTime now = ToQDateTime(EpochToDateTime(epoch - epoch % 60 + 60));
  pnlSchedule->SetStart(now);
  const QString user = QString::fromStdString(SchedSystem::Default()->CurrentUserName());
  // The current user name fills both the account and the creator fields.
  edtAccount->setText(user);
  edtCreator->setText(user);
  edtApplicationName->setText(QString::fromStdString(Env::Default()->ExecutablePath()));

  // The schedule list: the first generation keeps the first six entries;
  // a kind that cannot fire here is shown but cannot be chosen.
  const int entries = FirstGeneration() ? kFirstGenerationEntries : std::size(kSchedules);
  // A kind that cannot be chosen is heard so too, with its reason.
  cmbPerform->setView(new TChoiceListView(cmbPerform));
  auto* model = new QStandardItemModel(cmbPerform);
  for (int i = 0; i < entries; ++i) {
    auto* entry = new QStandardItem(kSchedules[i].text);
    // A true Outcome means the kind can fire here; otherwise the row is disabled and its reason
    // becomes the tooltip.
    if (const Outcome fires = TriggerKindFiresHere(kSchedules[i].kind); !fires) {
      entry->setEnabled(false);
      entry->setToolTip(QString::fromStdString(fires.reason()));
    }
    model->appendRow(entry);
  }
  cmbPerform->setModel(model);
  // Row 0, the one-time schedule, is chosen at first.
  cmbPerform->setCurrentIndex(0);
  // The second generation's wizard has no advanced pages.
  btnAdvanced->setVisible(FirstGeneration());
  lblAdvanced->setVisible(FirstGeneration());

  // The groups of the event kinds get their letters while they are shown.
  grpUser->show();
  grpConnection->show();
  AssignMnemonics(this);
  // Hidden again until ComboBox1Change shows them for the chosen row.
  grpUser->hide();
  grpConnection->hide();
  ShowPage(kCustomData);
  // The dialog is at least 600 by 420.
  resize(sizeHint().expandedTo(QSize(600, 420)));
}

// True when the scheduler's RunningVistaOrLater is false.
bool TNewTaskWizard::FirstGeneration() const { return !scheduler_->RunningVistaOrLater(); }

// Only the once, daily, weekly and both monthly kinds are time-based. Every other kind, including
// startup, logon and idle, is an event kind and skips the Trigger Details page.
bool TNewTaskWizard::IsEventKind(TTriggerType kind) {
  return kind != ttOnce && kind != ttDaily && kind != ttWeekly && kind != ttMonthlyDate &&
         kind != ttMonthlyDow;
}

TTriggerType TNewTaskWizard::SelectedKind() const {
  const int index = cmbPerform->currentIndex();
  // No selection (-1) or a row past the table gives ttUnknown.
  if (index < 0 || index >= static_cast<int>(std::size(kSchedules))) return ttUnknown;
  TTriggerType kind = kSchedules[index].kind;
  // The Monthly row stands for both monthly kinds, and the panel says whether it is by date or by
  // weekday.
  if (kind == ttMonthlyDate) kind = pnlSchedule->MonthlyKind();
  return kind;
}

void TNewTaskWizard::ComboBox1Change() {
  grpUser->hide();
  grpConnection->hide();
  const int index = cmbPerform->currentIndex();
  // Second generation only: rows 5 and 7 to 10 take a user; the idle row (6) and the earlier rows
  // do not.
  if (!FirstGeneration() && index > 4 && index != 6) {
    grpUser->show();
    // The user field is usable only when "specific user" is checked.
    edUser->setEnabled(rbSpecificUser->isChecked());
    // The connection choice is shown only for the connect and disconnect rows.
    if (index == 7 || index == 8) grpConnection->show();
  }
  UpdateNextEnabled();
}

void TNewTaskWizard::ShowPage(int index) {
  stkPages->setCurrentIndex(index);
  // Indexed by Page, so this order must match the enum.
  static const char* const kCaptions[] = {"Custom Data", "Task Name", "Trigger Details",
                                          "Account Info", "Finish"};
  lblPageCaption->setText(kCaptions[index]);
  UpdateButtons();
  FocusFirstField();
}

void TNewTaskWizard::FocusFirstField() {
  switch (stkPages->currentIndex()) {
    case kCustomData:
      edtApplicationName->setFocus();
      break;
    case kTaskName:
      edtTaskName->setFocus();
      break;
    case kTriggerDetails:
      pnlSchedule->FirstField()->setFocus();
      break;
    case kAccountInfo:
      edtAccount->setFocus();
      break;
    default:
      btnNext->setFocus();
  }
}

void TNewTaskWizard::UpdateButtons() {
  const bool second = !FirstGeneration();
  ckbVistaHighestPrivileges->setVisible(second);
  if (second) {
    // Only root may choose highest privileges; for anyone else the box is cleared and disabled,
    // and its tooltip says why.
    ckbVistaHighestPrivileges->setEnabled(UserIsRoot());
    if (!UserIsRoot()) ckbVistaHighestPrivileges->setChecked(false);
    ckbVistaHighestPrivileges->setToolTip(
        UserIsRoot() ? QString() : "Only root can run a task with highest privileges.");
  }
  const int page = stkPages->currentIndex();
  btnBack->setEnabled(page != kCustomData);
  // On the last page Next becomes Finish.
  btnNext->setText(page == kFinished ? "&Finish" : "&Next >");
  UpdateNextEnabled();
}

void TNewTaskWizard::UpdateNextEnabled() {
  bool enabled = true;
  switch (stkPages->currentIndex()) {
    case kTaskName:
      // The Task Name page needs a schedule row and a nonempty name; pages not listed here always
      // allow Next.
      enabled = cmbPerform->currentIndex() >= 0 && !edtTaskName->text().isEmpty();
      break;
    case kTriggerDetails:
      // The panel decides whether its fields are complete for the selected kind.
      enabled = pnlSchedule->Complete(SelectedKind());
      break;
    case kAccountInfo:
      enabled = !edtAccount->text().isEmpty();
      break;
    default:
      break;
  }
  btnNext->setEnabled(enabled);
}

void TNewTaskWizard::DropItem() {
  // Nothing has been made yet, so there is nothing to drop.
  if (item_ == nullptr) return;
  item_ = nullptr;
  scheduler_->Refresh();
}

bool TNewTaskWizard::MakeTaskItem(TTriggerType kind) {
  const std::string name = edtTaskName->text().toStdString();
  // A non-null result means a task of that name already exists.
  TTaskItem* item = scheduler_->ActivateTask(name);
  const bool second = !FirstGeneration();
  if (item != nullptr) {
    // registered_ is the name saved on the Account page, so coming back with that same name
    // replaces it without asking.
    if (name != registered_ &&
        !Desktop().AskYesNo(
            this,
            FormatText("A task with the name %s already exists.  Do you want to replace it?", name),
            false)) {
      // On No, no item is made and LeaveTaskName keeps the user on the page.
      return false;
    }
    item->Activate();
    // The triggers are cleared, so the replaced task gets only the wizard's trigger.
    item->GetTriggers()->Clear();
    // The replaced task runs what this wizard says, not that and its old
    // programs besides.
    if (second) {
      while (item->GetActionsCount() > 0) item->RemoveAction(1);
    }
  } else {
    item = scheduler_->CreateNewItem(name);
  }
  item_ = item;
  // The item gets one trigger of kind; later steps reach it as GetItem(0).
  item->GetTriggers()->Add(kind);
  if (second) {
    // In the second generation the first action is made current and an exec action is inserted
    // before the program fields are set.
    item->SetCurrentAction(1);
    item->InsertAction(kActionExec);
  }
  const std::string application = edtApplicationName->text().toStdString();
  item->SetApplicationName(application);
  std::string parameters = edtParameters->text().toStdString();
  // The program itself needs the task to run: it is named after it.
  if (application == Env::Default()->ExecutablePath()) parameters += " " + name;
  item->SetParameters(parameters);
  item->SetWorkingDirectory(edtWorkDir->text().toStdString());
  if (second) {
    // RunLevel is 1 only when the box is checked and the user is root, and 0 otherwise.
    item->TaskDefinition()->Principal.RunLevel =
        ckbVistaHighestPrivileges->isChecked() && UserIsRoot() ? 1 : 0;
  }
  item->SetComment(memComments->toPlainText().toStdString());
  item->SetCreator(edtCreator->text().toStdString());
  return true;
}

bool TNewTaskWizard::LeaveTaskName() {
  const TTriggerType kind = SelectedKind();
  // The item is made only once; an existing item_ is reused.
  if (item_ == nullptr && !MakeTaskItem(kind)) return false;
  // Trigger 0 is the one MakeTaskItem added.
  TTrigger* trigger = item_->GetTriggers()->GetItem(0);
  trigger->SetTriggerType(kind);
  const TDateTime now = SchedNow();
  trigger->SetBeginDate(DatePart(now));
  event_kind_ = IsEventKind(kind);
  // Calendar kinds go on to Trigger Details with the panel set for the kind; their trigger is
  // written when that page is left.
  if (!event_kind_) {
    pnlSchedule->ShowKind(kind);
    return true;
  }
  // Event kinds start now and are checked here, since they skip the Trigger Details page.
  trigger->SetStartTime(TimePart(now));
  trigger->SetBeginDate(DatePart(now));
  // An empty user name when "specific user" is not chosen.
  trigger->SetUserName(rbSpecificUser->isChecked() ? edUser->text().toStdString() : "");
  // 1 for a local connection, 2 for any other.
  trigger->SetConnectionType(rbLocalConnection->isChecked() ? 1 : 2);
  // The kind's user and connection reach the task only when written.
  item_->GetTriggers()->UpdateTriggers();
  if (ScheduleAccepted()) return true;
  // Made again from the fields when Next is pressed again, so what the
  // user mends (here or on the page before) is what is checked.
  DropItem();
  return false;
}

bool TNewTaskWizard::ScheduleAccepted() {
  // A task that could never run is refused here, where it can be mended,
  // not when Finish saves it.
  const Outcome check = item_->CheckDefinition();
  // A true Outcome means the definition is valid; otherwise the reason is shown and false keeps
  // the user on the page.
  if (check) return true;
  Desktop().ShowError(this, check.reason());
  return false;
}

bool TNewTaskWizard::LeaveTriggerDetails() {
  const TTriggerType kind = SelectedKind();
  const TDateTime today = DatePart(SchedNow());
  TTriggers* triggers = item_->GetTriggers();
  // The second generation replaces the trigger with a new one of kind starting today; the first
  // generation reuses trigger 0.
  if (!FirstGeneration()) {
    triggers->Clear();
    triggers->Add(kind)->SetBeginDate(today);
  }
  TTrigger* trigger = triggers->GetItem(0);
  trigger->SetTriggerType(kind);
  trigger->SetDetails({});  // the wizard's details only
  // The panel's values for kind are written, relative to today's date.
  WriteTrigger(trigger, pnlSchedule->Read(kind), today);
  triggers->UpdateTriggers();
  return ScheduleAccepted();
}

bool TNewTaskWizard::LeaveAccountInfo() {
  const std::string account = edtAccount->text().trimmed().toStdString();
  // A name of only spaces passes the Next button's test but is stopped here.
  if (account.empty()) return false;
  item_->SetAccountInformation(account, "");
  // From here the task counts as saved: RefreshFinishLabels shows lblAlreadySaved and reject
  // offers to remove it.
  if (!FirstGeneration()) registered_ = item_->Name();
  // The first generation adds the run-only-if-logged-on flag.
  if (FirstGeneration()) item_->SetFlags(item_->GetFlags() | FlagOf(tfRunOnlyIfLoggedOn));
  return true;
}

void TNewTaskWizard::btnNextClick() {
  const int page = stkPages->currentIndex();
  if (page == kFinished) {
    // Checked again while the wizard is open: a start time may have passed
    // while the user read the last pages. The page where it is mended is
    // shown with the message.
    try {
      if (item_ != nullptr && !ScheduleAccepted()) {
        // Event kinds are checked on the Task Name page and calendar kinds on Trigger Details, so
        // the message comes with the page that mends it.
        ShowPage(event_kind_ ? kTaskName : kTriggerDetails);
        return;
      }
    } catch (const std::exception& e) {
      Desktop().ShowError(this, e.what());
      return;
    }
    accept();
    return;
  }
  try {
    int next = page + 1;
    switch (page) {
      case kTaskName:
        if (!LeaveTaskName()) return;
        // Event kinds skip Trigger Details and go from Task Name straight to Account Info.
        if (event_kind_) next = kAccountInfo;
        break;
      case kTriggerDetails:
        if (!LeaveTriggerDetails()) return;
        break;
      case kAccountInfo:
        if (!LeaveAccountInfo()) return;
        break;
      default:
        break;
    }
    // The page changes only after its Leave step returned true; an exception shows its message and
    // leaves the page as it is.
    ShowPage(next);
    // Refreshed on every forward move, so the Finish page shows the current name and trigger text.
    RefreshFinishLabels();
  } catch (const std::exception& e) {
    Desktop().ShowError(this, e.what());
  }
}

void TNewTaskWizard::btnBackClick() {
  const int page = stkPages->currentIndex();
  if (page == kCustomData) return;
  try {
    int back = page - 1;
    // The reverse of the forward skip: event kinds go from Account Info back to Task Name.
    if (page == kAccountInfo && event_kind_) back = kTaskName;
    // Back to the pages the task is made from: it is made again from
    // whatever they hold when the user goes on.
    if (back <= kTaskName) DropItem();
    ShowPage(back);
  } catch (const std::exception& e) {
    Desktop().ShowError(this, e.what());
  }
}

void TNewTaskWizard::reject() {
  // A task registered on the Account page is the user's to keep or not.
  if (!registered_.empty()) {
    const std::string name = registered_;
    if (Desktop().AskYesNo(
            this, FormatText("The task %s is already saved.  Do you want to remove it?", name),
            false)) {
      try {
        item_ = nullptr;  // it goes with the task
        scheduler_->DeleteTask(name);
        registered_.clear();
      } catch (const std::exception& e) {
        Desktop().ShowError(this, e.what());
        // If removing fails, the error is shown and the dialog stays open.
        return;
      }
    }
  }
  // After No, or after a removal, the dialog closes.
  QDialog::reject();
}

void TNewTaskWizard::RefreshFinishLabels() {
  // Shown whether or not an item exists.
  lblAlreadySaved->setVisible(!registered_.empty());
  if (item_ == nullptr) return;
  lblTaskResult->setText(edtTaskName->text());
  // The item's trigger string describes when the task runs.
  lblTaskNextTime->setText(QString::fromStdString(item_->GetTriggerString()));
}

void TNewTaskWizard::btnBrowseClick() {
  const std::string file =
      Desktop().OpenFileName(this, "Shell scripts (*.sh)|*.sh|All Files (*.*)|*", "",
                             edtApplicationName->text().toStdString());
  if (!file.empty()) edtApplicationName->setText(QString::fromStdString(file));
}

void TNewTaskWizard::btnAdvancedClick() {
  // Advanced needs an item, which exists only once the Task Name page has been left.
  if (item_ == nullptr) return;
  try {
    ShowSchedulePages(item_, FormatText("%s Properties", item_->Name()), this);
    // Refreshed because the property pages may change the trigger.
    RefreshFinishLabels();
  } catch (const std::exception& e) {
    Desktop().ShowError(this, e.what());
  }
}

void TNewTaskWizard::SetApplication(const std::string& application) {
  edtApplicationName->setText(QString::fromStdString(application));
}

bool RunNewTaskWizard(TTaskScheduler* scheduler, TTaskItem** item, const std::string& application,
                      QWidget* parent) {
  TNewTaskWizard wizard(scheduler, parent);
  // An empty application keeps the executable path set by the constructor.
  if (!application.empty()) wizard.SetApplication(application);
  wizard.UpdateButtons();
  const bool finished = wizard.exec() == QDialog::Accepted;
  // Read after exec, while the wizard object still lives.
  TTaskItem* made = wizard.Item();
  if (finished && made != nullptr) {
    *item = made;
    return true;
  }
  *item = nullptr;
  // When cancelled or with no item, *item is null and any item still made is dropped.
  wizard.DropItem();
  return false;
}

}  // namespace lorvant
