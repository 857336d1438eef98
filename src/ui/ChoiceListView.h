// The drop-down list of a choice, heard by a screen reader as it is seen:
// an entry that cannot be chosen reports disabled, with its reason (its
// accessible description, else its tooltip) as the description. Qt's own
// list interface reports every entry enabled.
#pragma once

#include <QListView>

namespace lorvant {

class TChoiceListView : public QListView {
  Q_OBJECT

 public:
  // Installs the accessible interface of these lists on first use.
  explicit TChoiceListView(QWidget* parent = nullptr);
};

}  // namespace lorvant
