#include "linux/log_rows.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyle>

#include "app/form_layout.h"
#include "app/log_line_wrap.h"

namespace kr29 {

QStringList LogRows(const QListWidget& log, const QString& line) {
  const int width = log.width() - 2 * log.frameWidth() -
                    log.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &log) -
                    2 * form_layout::kLogTextMargin;
  const QFontMetrics metrics = log.fontMetrics();
  QStringList rows;
  for (const Text& row : WrapLogLine(line.toStdU16String(), width, [&](const Text& text) {
         return metrics.horizontalAdvance(QString::fromStdU16String(text));
       })) {
    rows.append(QString::fromStdU16String(row));
  }
  return rows;
}

void LogRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  // The item's background, selection and focus as the style draws them, without its text.
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  item.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
  painter->save();
  painter->setFont(item.font);
  painter->setPen(item.palette.color(
      group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  QRect row(option.rect.left() + form_layout::kLogTextMargin, option.rect.top(),
            option.rect.width() - 2 * form_layout::kLogTextMargin, form_layout::kLogLineHeight);
  for (const QString& text : index.data(kLogRowsRole).toStringList()) {
    painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    row.translate(0, form_layout::kLogLineHeight);
  }
  painter->restore();
}

}  // namespace kr29
