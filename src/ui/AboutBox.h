// The about box: the program's icon, name and version, and a link row
// (homepage or support address) when one is set. TAboutBoxDialog describes
// one box and shows it; TAboutBox is the window.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPixmap;
class QPushButton;

namespace lorvant {

class THyperLink;
class TVersionLabel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Shows the link: kind is "Homepage:", "Support:" or "", target its
  // address (none hides the link).
  void SetLink(const std::string& kind, const std::string& target);
  // "Homepage:" opens the link's target, "Support:" mails it, else nothing.
  void OpenLink();
  // Shows product_line, the version of the file version_file and icon.
  void Describe(const std::string& product_line, const std::string& version_file,
                const QPixmap& icon);

 private:
  // The widgets, named by what they hold (their object names too).
  QLabel* ProgramIcon;
  QLabel* ProductName;
  TVersionLabel* lblVersion;
  QLabel* lblLinkKind;
  THyperLink* lnkTarget;
  QPushButton* OKButton;

  std::string link_kind_;
  std::string link_target_;
};

// The box's product line: product and the architecture the program was
// built for, as the error report's "app_version" says it.
std::string AboutProductText(const std::string& product);

class TAboutBoxDialog {
 public:
  std::string ProductName;
  std::string HyperType;  // "Homepage:", "Support:" or ""
  std::string URL;

  // Shows the box modally over parent; returns true.
  bool Execute(QWidget* parent = nullptr);
};

}  // namespace lorvant
