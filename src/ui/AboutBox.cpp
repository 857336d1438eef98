/*
 * Builds the about dialog in code: the icon on the left, the name, version and link row beside it,
 * and OK below. TAboutBoxDialog::Execute fills a box on the stack through Describe and SetLink and
 * runs it modally; a click on the link calls OpenLink, which acts on the kind and target that
 * SetLink stored.
 */
#include "ui/AboutBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "os/SystemInfo.h"
#include "os/VersionUtil.h"
#include "ui/HyperLink.h"
#include "ui/VersionLabel.h"

namespace lorvant {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About");
  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setFixedSize(64, 64);
  ProgramIcon->setScaledContents(true);
  ProductName = new QLabel(this);
  ProductName->setObjectName("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ProductName->setFont(bold);
  lblVersion = new TVersionLabel(this);
  lblVersion->setObjectName("lblVersion");
  lblLinkKind = new QLabel(this);
  lblLinkKind->setObjectName("lblLinkKind");
  lnkTarget = new THyperLink(this);
  lnkTarget->setObjectName("lnkTarget");
  lnkTarget->SetClickHandler([this] { OpenLink(); });
  OKButton = new QPushButton("&OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  // OK is the default button, so Enter closes the box.
  OKButton->setFocus();

  auto* text = new QVBoxLayout();
  text->addWidget(ProductName);
  text->addWidget(lblVersion);
  auto* link_row = new QHBoxLayout();
  link_row->addWidget(lblLinkKind);
  link_row->addWidget(lnkTarget);
  link_row->addStretch(1);
  text->addLayout(link_row);
  auto* top = new QHBoxLayout();
  top->addWidget(ProgramIcon, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(12);
  layout->addLayout(buttons);
  // The box takes its contents' size and cannot be resized; new texts from Describe or SetLink
  // resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::SetLink(const std::string& kind, const std::string& target) {
  link_kind_ = kind;
  link_target_ = target;
  lblLinkKind->setText(QString::fromStdString(kind));
  lnkTarget->setText(QString::fromStdString(target));
  // An empty target hides the link, while the kind label keeps its text.
  lnkTarget->setVisible(!target.empty());
}

void TAboutBox::OpenLink() {
  // Kinds match exactly, colon included; any other kind makes a click do nothing.
  if (link_kind_ == "Homepage:") {
    lnkTarget->Open(link_target_);
  } else if (link_kind_ == "Support:") {
    lnkTarget->Open("mailto:" + link_target_);
  }
}

void TAboutBox::Describe(const std::string& product_line, const std::string& version_file,
                         const QPixmap& icon) {
  ProductName->setText(QString::fromStdString(product_line));
  lblVersion->SetFileName(version_file);
  ProgramIcon->setPixmap(icon);
}

std::string AboutProductText(const std::string& product) {
  // For example, product "P" gives "P (" followed by the architecture and ")".
  return product + " (" + GetAppArchitecture() + ")";
}

bool TAboutBoxDialog::Execute(QWidget* parent) {
  TAboutBox box(parent);
  box.Describe(AboutProductText(ProductName), GetExeName(),
               QApplication::windowIcon().pixmap(64, 64));
  box.SetLink(HyperType, URL);
  // The result of exec is not used: Execute returns true however the box is closed.
  box.exec();
  return true;
}

}  // namespace lorvant
