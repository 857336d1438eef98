// The Settings tab of a task's properties: the first generation's flags,
// priority and idle times, or the second's flags and the durations of its
// idle wait, restarts, time limit and removal. Also the duration lists'
// entries and how a stored duration finds its entry.
#pragma once

#include <QWidget>
#include <span>
#include <string>

class QCheckBox;
class QComboBox;
class QListWidget;
class QSpinBox;

namespace lorvant {

class TTaskItem;

// A duration list's entry: what it shows and the ISO 8601 duration it
// stands for, which the list keeps as the entry's data.
struct TDurationEntry {
  const char* text;
  const char* iso;
};
// The index of the entry as long as the stored duration ("PT1H0M" finds
// PT1H), -1 when none is (or the duration is empty).
int GetTimeIndex(const std::string& duration, std::span<const TDurationEntry> entries);

class TSettingsTab : public QWidget {
  Q_OBJECT

 public:
  // item (not owned) is the activated task the tab shows.
  TSettingsTab(TTaskItem* item, bool first_generation, QWidget* parent = nullptr);

  // Fills the settings from the task.
  void Load();
  // Writes them into the task. A second-generation task that no longer
  // needs its user logged on asks for the account it runs as.
  void Save();
  // Enables the settings that their options allow.
  void RefreshStates();

 private:
  // The widgets, named by what they hold (their object names too).
  // First generation
  QWidget* pnlSettingsFirstGeneration;
  QListWidget* clbFlagsXP;
  QComboBox* cbPriority;
  QSpinBox* seIdleMinutes;
  QSpinBox* seIdleWait;
  // Second generation
  QWidget* pnlSettings;
  QListWidget* clbFlags;
  QComboBox* cmbIdleFor;
  QComboBox* cmbIdleWait;
  QCheckBox* chkRestartOnFailure;
  QComboBox* cmbRestartEvery;
  QSpinBox* seRestartCount;
  QCheckBox* chkStopAfter;
  QComboBox* cmbStopAfter;
  QCheckBox* chkDeleteAfter;
  QComboBox* cmbDeleteAfter;

  void BuildFirstGenerationPanel();
  void BuildSecondGenerationPanel();
  void LoadWorkItemSettings();
  void SaveWorkItemSettings();
  void RefreshIdleFields();
  void CheckBoxClicked(QCheckBox* box, QComboBox* list);

  TTaskItem* item_;  // not owned
  bool first_generation_;
  bool refreshing_ = false;
};

}  // namespace lorvant
