#include "linux/tmform.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/form_layout.h"
#include "app/progress_bar_moves.h"
#include "linux/log_rows.h"
#include "linux/message_box.h"
#include "window/window_handlers.h"

// A resource in a static library is registered only when asked for by name, from outside
// any namespace.
static void RegisterWindowIcon() {
  Q_INIT_RESOURCE(window_icon);
}

namespace kr29 {
namespace {

namespace layout = form_layout;

QString ToQString(const Text& text) {
  return QString::fromStdU16String(text);
}

// The family may be missing on this system; Qt then falls back to a similar one.
QFont Font(const layout::Font& font) {
  QFont shown{QString::fromUtf16(font.family)};
  shown.setPixelSize(layout::CharacterHeight(font));
  shown.setBold(font.bold);
  return shown;
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, const layout::Control& control) {
  widget->setObjectName(QString::fromLatin1(name));
  const layout::Place& place = control.place;
  if (place.width > 0) {
    widget->setGeometry(place.left, place.top, place.width, place.height);
  } else {
    widget->move(place.left, place.top);
  }
  widget->setFont(Font(control.font));
  return widget;
}

QLabel* SelfSizingLabel(QWidget* parent, const char* name, const layout::Control& control,
                        const Text& text) {
  auto* label = Place(new QLabel(parent), name, control);
  label->setText(ToQString(text));
  label->adjustSize();
  return label;
}

void SetSelfSizingText(QLabel* label, const QString& text) {
  if (label->text() != text) {
    label->setText(text);
    label->adjustSize();
  }
}

ShownProgress Shown(const QProgressBar& bar) {
  return {bar.minimum(), bar.maximum(), bar.value(), bar.width()};
}

}  // namespace

QIcon ProgramIcon() {
  static const bool registered = (RegisterWindowIcon(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/kr29/window_icon.png"));
}

TMForm::TMForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      timers_{ProgramTimer{TimerIntervalMs(TimerId::Timer1), [this] { Tick(TimerId::Timer1); }},
              ProgramTimer{TimerIntervalMs(TimerId::Timer2), [this] { Tick(TimerId::Timer2); }},
              ProgramTimer{TimerIntervalMs(TimerId::Timer3), [this] { Tick(TimerId::Timer3); }}} {
  setObjectName(QStringLiteral("MForm"));
  setWindowIcon(ProgramIcon());
  setFixedSize(layout::kClientWidth, layout::kClientHeight);
  setFont(Font(layout::kWindowFont));

  b1_ = Place(new QPushButton(this), "B1", layout::B1);
  b1_->setText(ToQString(UpdateButtonCaption));
  b1_->setEnabled(false);
  b1_->setFocusPolicy(Qt::StrongFocus);
  connect(b1_, &QPushButton::clicked, this, [this] {
    if (OnUpdateClick) {
      OnUpdateClick();
    }
  });

  pr1_ = Place(new QProgressBar(this), "Pr1", layout::Pr1);
  pr1_->setRange(0, 127);
  pr1_->setValue(0);
  pr1_->setTextVisible(false);
  // Every move still formats the hidden text; the C locale spares it the system's number
  // formatting.
  pr1_->setLocale(QLocale::c());

  label1_ = SelfSizingLabel(this, "Label1", layout::Label1, u"");
  SelfSizingLabel(this, "L33", layout::L33, SerialCaption);

  e1_ = Place(new QLineEdit(this), "E1", layout::E1);
  e1_->setFocusPolicy(Qt::ClickFocus);

  SelfSizingLabel(this, "L44", layout::L44, BatteryCaption);
  l3_ = SelfSizingLabel(this, "L3", layout::L3, u"");

  auto* panel1 = Place(new QFrame(this), "Panel1", layout::Panel1);
  panel1->setFrameShape(QFrame::NoFrame);

  lb_ = Place(new QListWidget(panel1), "LB", layout::LB);
  // Several lines may be selected, so that a whole fault's story goes to support at once.
  lb_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Each line in as many rows as it takes to show it whole.
  lb_->setItemDelegate(new LogRowsDelegate(lb_));
  lb_->setFocusPolicy(Qt::ClickFocus);
  lb_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QString::fromUtf8("Копировать"), lb_);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, [this] { CopyLog(lb_->selectedItems()); });
  auto* copy_all = new QAction(QString::fromUtf8("Копировать всё"), lb_);
  connect(copy_all, &QAction::triggered, this,
          [this] { CopyLog(lb_->findItems(QString(), Qt::MatchContains)); });
  lb_->addActions({copy, copy_all});

  auto* button1 = Place(new QPushButton(panel1), "Button1", layout::Button1);
  button1->setText(ToQString(ClearLogCaption));
  button1->setFocusPolicy(Qt::ClickFocus);
  connect(button1, &QPushButton::clicked, this, [this] {
    if (OnClearLogClick) {
      OnClearLogClick();
    }
  });

  timers_[static_cast<int>(TimerId::Timer1)].SetEnabled(true);
}

TMForm::~TMForm() = default;

void TMForm::AppendLog(const Text& line) {
  // addItem leaves the selection and the scroll position alone: the log does not follow
  // new lines.
  auto* item = new QListWidgetItem(ToQString(line));
  const QStringList rows = LogRows(*lb_, item->text());
  item->setData(kLogRowsRole, rows);
  item->setSizeHint(QSize(0, static_cast<int>(rows.size()) * layout::kLogLineHeight));
  lb_->addItem(item);
}

void TMForm::CopyLog(QList<QListWidgetItem*> items) {
  // In the log's order, whatever order they were selected in.
  std::sort(items.begin(), items.end(),
            [this](QListWidgetItem* a, QListWidgetItem* b) { return lb_->row(a) < lb_->row(b); });
  QStringList lines;
  for (const QListWidgetItem* item : items) {
    lines.append(item->text());
  }
  if (!lines.isEmpty()) {
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  }
}

void TMForm::ClearLog() {
  lb_->clear();
}

// The poll rewrites these every tick, mostly with the text they already show.
void TMForm::SetStatusText(const Text& text) {
  if (ticks_running_ > 0) {
    pending_status_ = ToQString(text);
    return;
  }
  SetSelfSizingText(label1_, ToQString(text));
}

void TMForm::ShowPendingStatus() {
  if (pending_status_) {
    SetSelfSizingText(label1_, *pending_status_);
    pending_status_.reset();
  }
}

void TMForm::SetSerialText(const Text& text) {
  e1_->setText(ToQString(text));
}

void TMForm::SetBatteryText(const Text& text) {
  SetSelfSizingText(l3_, ToQString(text));
}

void TMForm::SetWindowCaption(const Text& text) {
  setWindowTitle(ToQString(text));
}

void TMForm::SetUpdateEnabled(bool enabled) {
  b1_->setEnabled(enabled);
}

void TMForm::SetProgressMax(std::int32_t max) {
  pr1_->setMaximum(max);
}

void TMForm::SetProgressPosition(std::int32_t position) {
  if (MovesTheBar(Shown(*pr1_), position)) {
    pr1_->setValue(position);
  }
}

void TMForm::SetTimerEnabled(TimerId timer, bool enabled) {
  timers_[static_cast<int>(timer)].SetEnabled(enabled);
}

void TMForm::ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  // The box's loop paints the window: with the status line as the tick has left it so far.
  ShowPendingStatus();
  ShowOwnerlessMessageBox(text, title, icon);
}

bool TMForm::AskQuestion(const Text& text) {
  std::function<void()> withdraw;  // nothing takes this question back
  return Ask(text, withdraw);
}

bool TMForm::Ask(const Text& text, std::function<void()>& withdraw) {
  ShowPendingStatus();
  QuestionBox question(*this, text, windowTitle().toStdU16String());
  QuestionBox* const outer = std::exchange(open_question_, &question);
  withdraw = [&question] { question.Withdraw(); };
  const bool yes = question.Ask();
  withdraw = nullptr;
  open_question_ = outer;
  return yes;
}

void TMForm::SetTimerFloorMs(int floor_ms) {
  for (ProgramTimer& timer : timers_) {
    timer.SetFloorMs(floor_ms);
  }
}

const ProgramTimer& TMForm::Timer(TimerId timer) const {
  return timers_[static_cast<int>(timer)];
}

// The poll clears the status line first thing in every tick and then mostly writes back
// the text it showed. Nothing paints within a tick but a message box, so the line shows the
// tick's last text once the tick is over, and changes (relayout, repaint) only when that
// text differs from the one it shows.
void TMForm::Tick(TimerId timer) {
  ++ticks_running_;
  struct TickEnd {
    TMForm& form;
    ~TickEnd() {
      --form.ticks_running_;
      form.ShowPendingStatus();
    }
  } tick_end{*this};
  if (OnTimerTick) {
    OnTimerTick(timer);
  }
}

void TMForm::CloseWithoutAsking() {
  close_unasked_ = true;
  if (asking_close_) {
    // A close is under way and waits for the question: without it, it goes on.
    if (open_question_ != nullptr) {
      open_question_->Withdraw();
    }
  } else {
    close();
  }
}

void TMForm::closeEvent(QCloseEvent* event) {
  if (!close_unasked_ && ConfirmClose) {
    asking_close_ = true;
    const bool confirmed = ConfirmClose();
    asking_close_ = false;
    if (!confirmed && !close_unasked_) {
      event->ignore();
      return;
    }
  }
  if (OnClose) {
    OnClose();
  }
  event->accept();
}

// A further close request while the question is open would reach the toolkit's window as a
// close already accepted, and it would destroy the window under the question: it only
// points the user at the question instead.
bool TMForm::eventFilter(QObject* watched, QEvent* event) {
  if (asking_close_ && event->type() == QEvent::Close && watched == windowHandle()) {
    event->ignore();
    if (open_question_ != nullptr) {
      open_question_->BringToFront();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TMForm::showEvent(QShowEvent* event) {
  if (!shown_before_) {
    shown_before_ = true;
    windowHandle()->installEventFilter(this);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // The frame's size is not known before the first show: centre the client area.
      QRect centred = rect();
      centred.moveCenter(screen->availableGeometry().center());
      setGeometry(centred);
    }
  }
  QWidget::showEvent(event);
}

}  // namespace kr29
