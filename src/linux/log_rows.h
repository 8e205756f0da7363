#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QListWidget;

namespace kr29 {

// Where an event log line keeps the rows it shows as; its text stays the whole line, which
// a copy takes.
inline constexpr int kLogRowsRole = Qt::UserRole;

// The rows `line` shows as in `log`, as both shells wrap it. The vertical scroll bar is given
// room whether it shows or not, so that a line keeps its rows as the log grows.
QStringList LogRows(const QListWidget& log, const QString& line);

// Draws each line of the event log in its rows, one line height each.
class LogRowsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace kr29
