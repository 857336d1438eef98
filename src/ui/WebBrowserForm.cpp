/*
 * A dialog that renders a given HTML page in a text browser that follows no links and fetches no
 * resources itself; clicked links reach LinkClicked, which passes web and mail addresses to the
 * desktop and ignores every other scheme.
 */
#include "ui/WebBrowserForm.h"

#include <QVBoxLayout>

#include "base/TextUtil.h"
#include "ui/Desktop.h"

namespace lorvant {

TPageView::TPageView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

// Returning an empty value for every request keeps images, style sheets and other referenced files
// from being loaded.
QVariant TPageView::loadResource(int, const QUrl&) { return QVariant(); }

TWebBrowserForm::TWebBrowserForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Web Browser");
  brwContent = new TPageView(this);
  brwContent->setObjectName("brwContent");
  brwContent->setAccessibleName("Page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(brwContent);
  resize(584, 362);
  brwContent->setFocus();
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  connect(brwContent, &QTextBrowser::anchorClicked, this, &TWebBrowserForm::LinkClicked);
}

void TWebBrowserForm::SetPage(const std::string& html) {
  std::string page = TrimText(html);
  // rfind from position 0 tests only for the prefix.
  if (page.rfind("<html>", 0) != 0) page = "<html>" + page;
  Html = page;
  brwContent->setHtml(QString::fromStdString(page));
}

void TWebBrowserForm::LinkClicked(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    Desktop().Open(url.toString().toStdString());
  }
}

void ShowHtmlPage(QWidget* parent, const std::string& html, bool maximized) {
  TWebBrowserForm form(parent);
  form.SetPage(html);
  if (maximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
  form.exec();
}

}  // namespace lorvant
