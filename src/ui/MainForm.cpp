/*
 * Builds the start window and opens tasks from it. The constructor builds the menus and the page,
 * centres the window, activates the saved-task list and fills both link lists. Links are created
 * hidden. RefreshRecentTasks and RefreshSavedTasks store one path per index in recent_paths_ or
 * saved_paths_ and show the matching link, whose click passes that index back. Opening a task
 * fills the split window through FillSplitForm and shows it modally only if filling succeeded.
 * Each time the split window closes, both lists are rebuilt.
 */
#include "ui/MainForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/Exception.h"
#include "diagnostics/DebugHelper.h"
#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "os/SystemInfo.h"
#include "splittasks/SavedTaskList.h"
#include "splittasks/TaskDesc.h"
#include "splittasks/TaskMRUList.h"
#include "ui/Desktop.h"
#include "ui/DialogFactory.h"
#include "ui/FileSplitForm.h"
#include "ui/LinkButton.h"
#include "ui/LogViewerForm.h"
#include "ui/TaskListForm.h"
#include "ui/UnexpectedError.h"

namespace lorvant {
namespace {

// Bold, at 1.25 times the label's default size, e.g. 10 pt becomes 12.5 pt.
QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.25);
  label->setFont(f);
  return label;
}

// Shows link with caption, the whole path as its tooltip.
void ShowLink(TLinkButton* link, const std::string& caption, const std::string& path) {
  const QString text = QString::fromStdString(caption);
  // A "&" in a file name is shown, not taken for an accelerator.
  link->setText(QString(text).replace('&', "&&"));
  // The accessible name keeps the caption unescaped, e.g. "a&b.txt" rather than the "a&&b.txt" set
  // as text.
  link->setAccessibleName(text);
  link->setToolTip(QString::fromStdString(path));
  link->show();
}

}  // namespace

TMainForm::TMainForm(TSessionManager* session_manager, QWidget* parent)
    : QMainWindow(parent),
      dialog_factory_(std::make_unique<TDialogFactory>()),
      saved_tasks_(std::make_unique<TSavedTaskList>()),
      log_viewer_(new TLogViewerForm(this)),
      split_form_(new TFileSplitForm(session_manager, this)) {
  setWindowTitle("Lorvant");
  BuildMenus();
  BuildPage();
  resize(460, 520);
  // primaryScreen can be null when no screen is known; the window then stays where it was placed.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The screen's centre minus the window rect's centre gives the top-left corner that centres
    // the window.
    move(screen->availableGeometry().center() - rect().center());
  }
  // The list's location is set before the list is made active.
  saved_tasks_->SubKey = "Software\\Pelmora\\Lorvant\\Tasks";
  // A failure to activate the saved list is reported, and the window still opens.
  try {
    saved_tasks_->SetActive(true);
  } catch (const std::exception& e) {
    ReportUnexpectedError(e.what());
  }
  RefreshLists();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // Ctrl+N and the "New Task" link both lead to ShowSplitForm.
  mniSplit = file->addAction("&Split Text File", this, &TMainForm::actNewSplitExecute);
  mniSplit->setObjectName("mniSplit");
  mniSplit->setShortcut(Qt::CTRL | Qt::Key_N);
  actExit = file->addAction("E&xit", this, &QWidget::close);
  actExit->setObjectName("actExit");
  actExit->setShortcut(Qt::CTRL | Qt::Key_Q);
  // The File menu shows its two items only; "More ..." has its shortcut
  // on the window.
  actOpenSession = new QAction("&More ...", this);
  actOpenSession->setObjectName("actOpenSession");
  actOpenSession->setShortcut(Qt::CTRL | Qt::Key_O);
  connect(actOpenSession, &QAction::triggered, this, &TMainForm::actOpenSessionExecute);
  addAction(actOpenSession);
  QMenu* tools = menuBar()->addMenu("&Tools");
  actScheduledTasks = tools->addAction("&Scheduled Tasks", this, &TMainForm::ScheduledTasks1Click);
  actScheduledTasks->setObjectName("actScheduledTasks");
  QMenu* help = menuBar()->addMenu("&Help");
  actContents = help->addAction("&Content", this,
                                [] { Desktop().Open(ProductPageUrl() + "?from=help-menu"); });
  actContents->setObjectName("actContents");
  actContents->setShortcut(Qt::Key_F1);
  help->addSeparator();
  actShowLog = help->addAction("Show &Log", this, &TMainForm::ShowLog1Click);
  actShowLog->setObjectName("actShowLog");
  actOpenErrorFile = help->addAction("Open &Exception File", this,
                                     [] { Desktop().Open(GetExceptionLogFile("Lorvant")); });
  actOpenErrorFile->setObjectName("actOpenErrorFile");
  help->addSeparator();
  actHomePage = help->addAction("Home&page", this, [] { Desktop().Open(ProductPageUrl()); });
  actHomePage->setObjectName("actHomePage");
  actSupportEmail = help->addAction("Support E&mail", this,
                                    [] { Desktop().Open("mailto:" + SupportEmailAddress()); });
  actSupportEmail->setObjectName("actSupportEmail");
  help->addSeparator();
  actCheckUpdate = help->addAction("Check &Update", this, &TMainForm::mniCheckUpdate1Click);
  actCheckUpdate->setObjectName("actCheckUpdate");
  actAbout = help->addAction("&About Lorvant", this, &TMainForm::About1Click);
  actAbout->setObjectName("actAbout");
}

void TMainForm::ScheduledTasks1Click() {
  // The list connects on its worker; without a service it shows the error
  // over this window and closes.
  TTaskListForm list(this);
  // Modal; the list is a stack object and goes when exec returns.
  list.exec();
}

void TMainForm::BuildPage() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(4);
  lblStart = Heading("Start", page);
  lblStart->setObjectName("lblStart");
  alblWizard = new TLinkButton("&New Task", page);
  alblWizard->setObjectName("alblWizard");
  connect(alblWizard, &QPushButton::clicked, this, &TMainForm::actNewSplitExecute);
  lblRecentTasks = Heading("Recent Tasks", page);
  lblRecentTasks->setObjectName("lblRecentTasks");
  lblSavedTasks = Heading("Saved Tasks", page);
  lblSavedTasks->setObjectName("lblSavedTasks");
  layout->addWidget(lblStart);
  layout->addWidget(alblWizard);
  layout->addSpacing(14);
  // Five hidden links captioned "<kind> 1" ... "<kind> 5" until filled.
  auto add_links = [&](std::array<TLinkButton*, kLinks>& links, const QString& kind,
                       void (TMainForm::*open)(int)) {
    for (int i = 0; i < kLinks; ++i) {
      // e.g. the second recent link reads "Recent Task 2" until it is filled.
      links[i] = new TLinkButton(QString("%1 %2").arg(kind).arg(i + 1), page);
      links[i]->hide();
      // i and open are captured by value, so each link opens its own index.
      connect(links[i], &QPushButton::clicked, this, [this, open, i] { (this->*open)(i); });
      layout->addWidget(links[i]);
    }
  };
  layout->addWidget(lblRecentTasks);
  add_links(lblRecentTask, "Recent Task", &TMainForm::OpenRecentTask);
  layout->addSpacing(14);
  layout->addWidget(lblSavedTasks);
  add_links(lblSavedTask, "Saved Task", &TMainForm::OpenSavedTask);
  lblSavedTaskMore = new TLinkButton("&More ...", page);
  lblSavedTaskMore->setObjectName("lblSavedTaskMore");
  connect(lblSavedTaskMore, &QPushButton::clicked, this, &TMainForm::actOpenSessionExecute);
  layout->addWidget(lblSavedTaskMore);
  layout->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from link to link
  setCentralWidget(scroll);
}

std::string TMainForm::RecentTaskPath(int index) const { return recent_paths_.at(index); }
std::string TMainForm::SavedTaskPath(int index) const { return saved_paths_.at(index); }

void TMainForm::RefreshLists() {
  try {
    RefreshRecentTasks();
    RefreshSavedTasks();
  } catch (const std::exception& e) {
    ReportUnexpectedError(e.what());
  }
}

void TMainForm::RefreshRecentTasks() {
  for (int i = 0; i < kLinks; ++i) {
    lblRecentTask[i]->hide();
    // Every link is hidden and its path cleared first, so a shorter list leaves no stale links
    // behind.
    recent_paths_[i].clear();
  }
  TTaskMRUList list(RecentTaskListFile());
  TTaskDesc desc;
  // At most kLinks entries, taken in the list's order.
  for (int i = 0; i < list.Count() && i < kLinks; ++i) {
    list.GetItem(i, &desc);
    // Each link keeps its own file: two runs of files with the same name
    // in different folders each open their own task.
    recent_paths_[i] = desc.TaskFile;
    // Caption is the time, two spaces and the source name; the tooltip carries the full task path.
    ShowLink(lblRecentTask[i], desc.Time + "  " + desc.SourceName, desc.TaskFile);
  }
  update();
}

void TMainForm::RefreshSavedTasks() {
  for (int i = 0; i < kLinks; ++i) {
    lblSavedTask[i]->hide();
    saved_paths_[i].clear();
  }
  // An inactive list, e.g. after activation failed at start, leaves all saved links hidden.
  if (!saved_tasks_->Active()) return;
  saved_tasks_->SetActive(true);  // reads the list as it now stands
  saved_tasks_->EnumItems([this](const std::string& path, int index) {
    // Items past the fifth get no link; only "More ..." reaches them.
    if (index >= kLinks) return;
    saved_paths_[index] = path;
    // The caption shows only the file name; the full path is in the tooltip.
    ShowLink(lblSavedTask[index], ExtractFileName(path), path);
  });
  update();
}

void TMainForm::ShowSplitForm() {
  // Modal; the lists are rebuilt after it closes, so a run or a task saved there shows at once.
  split_form_->exec();
  RefreshLists();
}

void TMainForm::actNewSplitExecute() { ShowSplitForm(); }

bool TMainForm::FillSplitForm(const std::function<void()>& fill) {
  try {
    // Exceptions from fill are caught here, so a task file that cannot be used never leaves the
    // split window shown.
    fill();
    return true;
  } catch (const EFOpenError& e) {
    // A text file moved or deleted since the task was saved is the user's
    // to mend, not a fault of the program.
    Desktop().ShowMessage(this, e.what());
  } catch (const std::exception& e) {
    ReportUnexpectedError(e.what());
  }
  // Reached after either message; false keeps the split window closed.
  return false;
}

void TMainForm::OpenRecentTask(int index) {
  // at() throws std::out_of_range for an index outside 0..4; a hidden link's entry is "".
  const std::string path = recent_paths_.at(index);
  // Recent runs are filled through ReadFromFile and saved tasks through LoadFromFile; either way
  // the window opens only if filling succeeded.
  if (FillSplitForm([&] { split_form_->ReadFromFile(path); })) ShowSplitForm();
}

void TMainForm::OpenSavedTask(int index) { OpenSavedTaskFile(saved_paths_.at(index)); }

void TMainForm::OpenSavedTaskFile(const std::string& path) {
  if (FillSplitForm([&] { split_form_->LoadFromFile(path); })) ShowSplitForm();
}

void TMainForm::actOpenSessionExecute() {
  const std::string path =
      Desktop().OpenFileName(this, "Split File Task (*.sft)|*.sft", "sft", SavedTasksPickerStart());
  // An empty path means the picker was cancelled, and nothing opens.
  if (!path.empty()) OpenSavedTaskFile(path);
}

void TMainForm::ShowLog1Click() {
  // The log is copied as it stands when the item is chosen and is not updated while the viewer is
  // open.
  log_viewer_->SetText(TDebugHelper::GetLog());
  log_viewer_->exec();
}

void TMainForm::mniCheckUpdate1Click() { dialog_factory_->CheckForUpdate(); }

void TMainForm::About1Click() { dialog_factory_->ShowAbout(this); }

}  // namespace lorvant
