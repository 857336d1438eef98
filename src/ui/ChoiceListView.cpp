/*
 * Gives TChoiceListView its own accessibility tree. The first view built installs a factory, the
 * factory answers with a ListInterface for the view, and that list hands out one EntryInterface
 * per model row. Entries hold only the view and a row number, and they read text, position and
 * state from the model each time they are asked, so a screen reader hears the flags and selection
 * of that moment. Entry interfaces are registered with Qt's accessibility cache and their ids kept
 * per row, so repeated queries for a row get the same object, and the list deletes them when it
 * goes.
 */
#include "ui/ChoiceListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <map>
#include <mutex>

namespace lorvant {
namespace {

// One entry of the list, read live from the model.
class EntryInterface : public QAccessibleInterface {
 public:
  // view_ is a QPointer, so an entry that outlives its view sees null rather than a dangling
  // pointer.
  EntryInterface(QListView* view, int row) : view_(view), row_(row) {}

  bool isValid() const override {
    // An entry is valid only while its view and model exist and its row is below the row count;
    // once this is false the other methods give empty answers.
    return view_ != nullptr && view_->model() != nullptr && row_ < view_->model()->rowCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  // The name falls back from the accessible text to the shown text, and the description from the
  // accessible description to the tooltip, so an entry's reason reaches the reader either way.
  // Other text kinds stay empty.
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const QModelIndex entry = Index();
    QString value;
    if (t == QAccessible::Name) {
      value = entry.data(Qt::AccessibleTextRole).toString();
      if (value.isEmpty()) value = entry.data(Qt::DisplayRole).toString();
    } else if (t == QAccessible::Description) {
      value = entry.data(Qt::AccessibleDescriptionRole).toString();
      if (value.isEmpty()) value = entry.data(Qt::ToolTipRole).toString();
    }
    return value;
  }
  void setText(QAccessible::Text, const QString&) override {}

  // visualRect is in viewport coordinates, but accessibility wants screen coordinates, so the
  // top-left corner is mapped to global. A null rect, for a row that is not laid out, is returned
  // as it is.
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = view_->visualRect(Index());
    if (r.isNull()) return r;
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  // Disabled follows ItemIsEnabled, and selectable entries are also focusable. Invisible is set
  // when the view is hidden or when the entry lies wholly outside the viewport, as when it is
  // scrolled away.
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    const QModelIndex entry = Index();
    const Qt::ItemFlags flags = entry.flags();
    state.disabled = !(flags & Qt::ItemIsEnabled);
    if (flags & Qt::ItemIsSelectable) {
      state.selectable = true;
      state.focusable = true;
    }
    state.selected =
        view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(entry);
    state.focused = view_->currentIndex() == entry;
    state.invisible =
        !view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(entry));
    return state;
  }

 private:
  QModelIndex Index() const { return view_->model()->index(row_, view_->modelColumn()); }

  QPointer<QListView> view_;
  int row_;
};

// The list, whose entries are the model's rows.
class ListInterface : public QAccessibleWidget {
 public:
  explicit ListInterface(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ListInterface() override {
    for (const auto& [row, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override {
    return View()->model() != nullptr ? View()->model()->rowCount() : 0;
  }
  // Indexes outside 0..childCount-1 give null. A row seen before returns its cached interface
  // through its id; otherwise a new entry is registered and its id stored. This happens in a const
  // method, which is why ids_ is mutable.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto known = ids_.find(index);
    if (known != ids_.end()) return QAccessible::accessibleInterface(known->second);
    // The accessibility cache owns what is registered with it.
    auto* entry = new EntryInterface(View(), index);
    ids_[index] = QAccessible::registerAccessibleInterface(entry);
    return entry;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [row, id] : ids_) {
      if (QAccessible::accessibleInterface(id) == child) return row;
    }
    return -1;
  }
  // x and y are screen coordinates, so they are mapped into the viewport before asking which row
  // lies there.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex entry = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
    return entry.isValid() ? child(entry.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  QListView* View() const { return static_cast<QListView*>(widget()); }

  mutable std::map<int, QAccessible::Id> ids_;
};

// Answers only for TChoiceListView's exact class name, and only when the object really is one.
QAccessibleInterface* ChoiceListFactory(const QString& key, QObject* object) {
  if (key != TChoiceListView::staticMetaObject.className()) return nullptr;
  auto* view = qobject_cast<TChoiceListView*>(object);
  return view != nullptr ? new ListInterface(view) : nullptr;
}

}  // namespace

TChoiceListView::TChoiceListView(QWidget* parent) : QListView(parent) {
  // call_once installs the factory once, however many views are built.
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(ChoiceListFactory); });
}

}  // namespace lorvant
