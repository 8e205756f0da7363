/*
 * Drives the real main window and reads the results back from its child widgets, which are looked
 * up by object name. Calls go in through the view operations, such as SetStatusText and AppendLog,
 * or as simulated clicks and keys, and come out through the form's callbacks for timers, clicks
 * and closing. Layout, fonts and texts are compared with fixed values. Tests that depend on
 * exposure, scrolling or resizing show the window first and run the event loop before they
 * measure. Tests that count timer ticks stop Timer1, which runs from the start.
 */
#include "linux/tmform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdint>

#include "image/firmware_image.h"
#include "linux/log_rows.h"
#include "state/program_state.h"
#include "state/update_session.h"
#include "tests/linux/qt_wait.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

QString Q(const char16_t* text) {
  return QString::fromStdU16String(text);
}
QString ToQString(const Text& text) {
  return QString::fromStdU16String(text);
}

// Ties the form and the program state together: S.MForm lets the window handlers reach the form,
// and the clear button is routed to the Button1Click handler. A test that needs another callback
// sets it itself.
class TMFormTest : public ::testing::Test {
 protected:
  TMFormTest() {
    S.MForm = &form;
    form.OnClearLogClick = [this] { Button1Click(S); };
  }

  template <typename Widget>
  Widget* Control(const char* name) {
    // A missing or differently typed widget gives nullptr, and the expectation names it before the
    // caller uses the pointer.
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QListWidget* Log() { return Control<QListWidget>("LB"); }
  QStringList LogLines() {
    QStringList lines;
    for (int i = 0; i < Log()->count(); ++i) {
      lines << Log()->item(i)->text();
    }
    return lines;
  }

  ProgramState S;
  TMForm form;
};

TEST_F(TMFormTest, StartsAsTheProgramsWindowAfterFormCreate) {
  // Set to true beforehand so that the false expected below can come only from FormCreate.
  S.SerialRead = true;
  int companion_ends = 0;
  FormCreate(S, [&] { ++companion_ends; });

  EXPECT_EQ(companion_ends, 1);
  EXPECT_FALSE(S.SerialRead);
  EXPECT_EQ(form.windowTitle(), Q(u"Прошивка версии F1.23 для КР29"));
  EXPECT_EQ(form.size(), QSize(568, 207));
  // Equal minimum and maximum sizes mean that the user cannot resize the window, which goes with
  // the missing maximize button.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);

  auto* b1 = Control<QPushButton>("B1");
  EXPECT_FALSE(b1->isEnabled());
  EXPECT_EQ(b1->text(), Q(u"Обновление прошивки"));
  EXPECT_TRUE(b1->font().bold());
  EXPECT_EQ(b1->font().pixelSize(), 13);
  // Cell heights 16 and 20 are 13- and 17-pixel characters; negative heights are those.
  const struct {
    const char* name;
    int pixels;
    bool bold;
  } fonts[] = {{"Label1", 16, true}, {"L33", 13, false}, {"L44", 13, false},
               {"L3", 17, false},    {"LB", 12, false},  {"E1", 11, false}};
  for (const auto& f : fonts) {
    EXPECT_EQ(Control<QWidget>(f.name)->font().pixelSize(), f.pixels) << f.name;
    EXPECT_EQ(Control<QWidget>(f.name)->font().bold(), f.bold) << f.name;
  }
  EXPECT_EQ(Control<QLabel>("L33")->text(), Q(u"Серийный номер"));
  EXPECT_EQ(Control<QLabel>("L44")->text(), Q(u"Батарейка"));
  EXPECT_EQ(Control<QPushButton>("Button1")->text(), Q(u"Очистка экрана"));
  for (const char* empty : {"Label1", "L3"}) {
    EXPECT_TRUE(Control<QLabel>(empty)->text().isEmpty()) << empty;
  }
  EXPECT_TRUE(Control<QLineEdit>("E1")->text().isEmpty());
  EXPECT_FALSE(Control<QLineEdit>("E1")->isReadOnly());
  EXPECT_EQ(Log()->count(), 0);
  auto* pr1 = Control<QProgressBar>("Pr1");
  EXPECT_EQ(pr1->minimum(), 0);
  EXPECT_EQ(pr1->maximum(), 127);
  EXPECT_EQ(pr1->value(), 0);

  // Only the Update button is reached with Tab.
  for (const char* name : {"E1", "LB", "Button1"}) {
    // The focus policy is a set of flags, so this tests the Tab bit alone; these controls may
    // still take focus from a mouse click.
    EXPECT_FALSE(Control<QWidget>(name)->focusPolicy() & Qt::TabFocus) << name;
  }
  EXPECT_TRUE(b1->focusPolicy() & Qt::TabFocus);
}

// The tool's icon, built in, not the toolkit's default: the same picture the package ships.
TEST_F(TMFormTest, CarriesTheToolsIcon) {
  // QImage's comparison also looks at the pixel format, so both pictures are brought to the same
  // one first; otherwise equal pictures stored differently would not match.
  const auto pixels = [](const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QImage shipped(QStringLiteral(KR29_SHIPPED_ICON_PNG));
  ASSERT_FALSE(shipped.isNull());
  ASSERT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(pixels(form.windowIcon().pixmap(128).toImage()), pixels(shipped));
}

TEST_F(TMFormTest, ControlsSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    QRect geometry;  // an empty size checks the position only
  } cases[] = {
      {"B1", {5, 5, 371, 42}},        {"Pr1", {5, 53, 370, 16}},      {"Label1", {11, 70, 0, 0}},
      {"L33", {8, 107, 0, 0}},        {"E1", {5, 129, 245, 21}},      {"L44", {280, 107, 0, 0}},
      {"L3", {280, 129, 0, 0}},       {"Panel1", {381, 0, 187, 207}}, {"LB", {0, 0, 187, 182}},
      {"Button1", {0, 182, 187, 25}},
  };
  for (const auto& c : cases) {
    // Geometry is relative to the parent widget. LB at 0,0 is therefore the corner of Panel1,
    // which starts at x 381 in the window, and the heights 182 and 25 of LB and Button1 fill the
    // panel's 207.
    const QRect actual = Control<QWidget>(c.name)->geometry();
    if (c.geometry.width() > 0) {
      EXPECT_EQ(actual, c.geometry) << c.name;
    } else {
      EXPECT_EQ(actual.topLeft(), c.geometry.topLeft()) << c.name;
    }
  }
  EXPECT_EQ(Control<QWidget>("LB")->parentWidget(), Control<QWidget>("Panel1"));
  EXPECT_EQ(Control<QWidget>("Button1")->parentWidget(), Control<QWidget>("Panel1"));
}

TEST_F(TMFormTest, ViewOperationsReachTheirControls) {
  form.SetStatusText(u"Обновление прошивки");
  form.SetBatteryText(u"3.7 В");
  form.SetWindowCaption(u"Прибор КР29");
  form.SetProgressMax(6656);
  form.SetProgressPosition(5000);
  form.SetUpdateEnabled(true);
  EXPECT_EQ(Control<QLabel>("Label1")->text(), Q(u"Обновление прошивки"));
  EXPECT_EQ(Control<QLabel>("L3")->text(), Q(u"3.7 В"));
  EXPECT_EQ(form.windowTitle(), Q(u"Прибор КР29"));
  EXPECT_EQ(Control<QProgressBar>("Pr1")->maximum(), 6656);
  EXPECT_EQ(Control<QProgressBar>("Pr1")->value(), 5000);
  EXPECT_TRUE(Control<QPushButton>("B1")->isEnabled());
  form.SetUpdateEnabled(false);
  EXPECT_FALSE(Control<QPushButton>("B1")->isEnabled());

  // The self-sizing labels follow their text, and an empty status is allowed.
  auto* label1 = Control<QLabel>("Label1");
  // Measured while the long text is showing, so that the width after clearing has something to be
  // smaller than.
  const int long_width = label1->width();
  form.SetStatusText(u"");
  EXPECT_TRUE(label1->text().isEmpty());
  EXPECT_LT(label1->width(), long_width);

  // Typed text is replaced by the next serial number.
  auto* e1 = Control<QLineEdit>("E1");
  QTest::keyClicks(e1, "typed");
  // Shows that the typing really reached the field; otherwise the replacement below would be
  // tested on an empty one.
  ASSERT_EQ(e1->text(), QStringLiteral("typed"));
  form.SetSerialText(u"123456");
  EXPECT_EQ(e1->text(), QStringLiteral("123456"));

  form.SetTimerEnabled(TimerId::Timer2, true);
  form.SetTimerEnabled(TimerId::Timer1, false);
  EXPECT_TRUE(form.Timer(TimerId::Timer2).IsEnabled());
  EXPECT_FALSE(form.Timer(TimerId::Timer1).IsEnabled());
  EXPECT_FALSE(form.Timer(TimerId::Timer3).IsEnabled());
}

// The block and completion timers' 1 and 2 ms run at the system's 10 ms floor.
TEST_F(TMFormTest, TimersStartWithTheirIntervalsAndOnlyTimer1Running) {
  const struct {
    TimerId id;
    int interval;
    bool running;
  } cases[] = {
      {TimerId::Timer1, 500, true}, {TimerId::Timer2, 10, false}, {TimerId::Timer3, 10, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(form.Timer(c.id).IntervalMs(), c.interval);
    EXPECT_EQ(form.Timer(c.id).IsEnabled(), c.running);
  }
}

TEST_F(TMFormTest, TicksArriveAsTheirTimerId) {
  std::vector<TimerId> ticks;
  form.OnTimerTick = [&](TimerId id) {
    ticks.push_back(id);
    // Stopping the timer in its own tick keeps the list at a single entry, however long the event
    // loop goes on.
    form.SetTimerEnabled(id, false);
  };
  // Timer1 already runs at this point, and a slow run could otherwise put its tick in the list as
  // well.
  form.SetTimerEnabled(TimerId::Timer1, false);
  form.SetTimerEnabled(TimerId::Timer3, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !ticks.empty(); }));
  EXPECT_EQ(ticks, std::vector<TimerId>{TimerId::Timer3});
}

// The poll clears the status line and writes it again in every tick: the label takes only
// the tick's last text, and is not laid out again when that is the text it already shows.
TEST_F(TMFormTest, ATickLeavesTheStatusLineWithItsLastTextOnly) {
  // The label sizes itself to its text, so a resize event is the visible trace of a new layout.
  // Returning false passes the event on to the label, which has to go on working normally.
  struct ResizeCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::Resize ? 1 : 0;
      return false;
    }
  } resizes;
  auto* label1 = Control<QLabel>("Label1");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.SetStatusText(u"Текущая версия прошивки 1.0.0");
  // Installed after the first text is set, so the resize which that text causes is not counted.
  label1->installEventFilter(&resizes);

  std::vector<Text> written;
  int ticks = 0;
  form.OnTimerTick = [&](TimerId id) {
    form.SetTimerEnabled(id, false);
    for (const Text& text : written) {
      form.SetStatusText(text);
    }
    ++ticks;
  };
  // Hands the texts to the next Timer3 tick and waits until that tick has been handled. The
  // handler stops the timer, so one call gives one tick, and the label is read after the event
  // loop has returned from it.
  const auto tick = [&](std::vector<Text> texts) {
    written = std::move(texts);
    const int before = ticks;
    form.SetTimerEnabled(TimerId::Timer3, true);
    return ProcessEventsUntil([&] { return ticks > before; });
  };
  form.SetTimerEnabled(TimerId::Timer1, false);
  ASSERT_TRUE(tick({u"", u"Текущая версия прошивки 1.0.0"}));
  EXPECT_EQ(label1->text(), Q(u"Текущая версия прошивки 1.0.0"));
  // Passing the empty text through would have shrunk the label and widened it again, which makes
  // two resizes instead of none.
  EXPECT_EQ(resizes.count, 0);

  ASSERT_TRUE(tick({u"", u"Перезагрузите прошивку"}));
  EXPECT_EQ(label1->text(), Q(u"Перезагрузите прошивку"));
  // One resize means that the label went straight from the old text to the new one, without the
  // empty text between them.
  EXPECT_EQ(resizes.count, 1);
}

// The bar is handed only the values that move it to another column of its width, and always
// its ends. An update counts its bytes, 16 per block.
TEST_F(TMFormTest, TheProgressBarFollowsAWholeUpdateToThePixel) {
  auto* pr1 = Control<QProgressBar>("Pr1");
  int handed = 0;
  QObject::connect(pr1, &QProgressBar::valueChanged, [&] { ++handed; });
  constexpr int kBytes = FirmwareFlashEnd - FirmwareFlashStart;
  constexpr int kBlockBytes = 16;
  // The pixel column that a value fills the bar to, rounded down. With a width of 370 and a range
  // of 37000, the values 100 to 199 all fall in column 1. The value is 64 bits wide, so the
  // multiplication does not overflow an int on a large range.
  const auto column = [&](std::int64_t value) { return value * pr1->width() / kBytes; };

  form.SetProgressMax(kBytes);
  // The last step lands on kBytes when the range is a whole number of blocks, and the check for a
  // full bar after the loop relies on that.
  for (int position = 0; position <= kBytes; position += kBlockBytes) {
    form.SetProgressPosition(position);
    // Compares columns rather than values: the bar may hold an older value as long as it would be
    // drawn to the same pixel.
    ASSERT_EQ(column(pr1->value()), column(position)) << position;
  }
  EXPECT_EQ(pr1->value(), kBytes);
  // Positions from 0 to kBytes fall in columns 0 to the width, which is one more column than there
  // are pixels: at most 371 changes for a bar 370 wide.
  EXPECT_LE(handed, pr1->width() + 1);

  form.SetProgressPosition(0);
  EXPECT_EQ(pr1->value(), 0);
  // A jump from an empty bar to one block short of the end changes the column, so the exact value
  // has to arrive, not one rounded to the end.
  form.SetProgressPosition(kBytes - kBlockBytes);
  EXPECT_EQ(pr1->value(), kBytes - kBlockBytes);

  // A smaller range empties the bar; the next position lands whatever its column.
  form.SetProgressMax(127);
  form.SetProgressPosition(1);
  EXPECT_EQ(pr1->value(), 1);
}

TEST_F(TMFormTest, ClearButtonEmptiesTheLogAndTheNextLineLandsOnTop) {
  form.AppendLog(u"первая");
  form.AppendLog(u"вторая");
  EXPECT_EQ(LogLines(), (QStringList{Q(u"первая"), Q(u"вторая")}));

  // The click travels through OnClearLogClick to Button1Click, so this covers the wiring as well
  // as the emptied list.
  QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_EQ(Log()->count(), 0);
  form.AppendLog(u"третья");
  EXPECT_EQ(LogLines(), QStringList{Q(u"третья")});
}

// Lines go to support as text: the selected ones by Ctrl+A and Ctrl+C or the context menu's
// "Копировать", every one by "Копировать всё"; one per line, in the log's order.
TEST_F(TMFormTest, TheLogsLinesCanBeCopied) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const char16_t* line : {u"Дравик КР-29 подключен", u"Очистка успешно", u"Сбой чтения"}) {
    form.AppendLog(line);
  }
  // Finds a context menu entry by its visible text. When there is none, the failure names the
  // text; the cast gives both returns the same type, which the lambda's deduced return type
  // requires.
  const auto action = [&](const char* text) {
    for (QAction* candidate : Log()->actions()) {
      if (candidate->text() == QString::fromUtf8(text)) {
        return candidate;
      }
    }
    ADD_FAILURE() << "no context menu entry " << text;
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_EQ(Log()->contextMenuPolicy(), Qt::ActionsContextMenu);
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString all = Q(u"Дравик КР-29 подключен\nОчистка успешно\nСбой чтения");

  Log()->setFocus();
  QTest::keyClick(Log(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Log(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), all);

  // Picked last line first: the log's order all the same.
  Log()->clearSelection();
  Log()->item(2)->setSelected(true);
  Log()->item(0)->setSelected(true);
  // Emptied before the copy so that text left from the previous step cannot satisfy the check.
  clipboard->clear();
  action("Копировать")->trigger();
  EXPECT_EQ(clipboard->text(), Q(u"Дравик КР-29 подключен\nСбой чтения"));

  // With nothing selected, the full text below shows that this entry does not depend on the
  // selection.
  Log()->clearSelection();
  clipboard->clear();
  action("Копировать всё")->trigger();
  EXPECT_EQ(clipboard->text(), all);
}

// A line wider than the log shows in as many rows as it takes, each whole within the log's
// width, also once the scroll bar takes its room; its copy is the line as it was.
TEST_F(TMFormTest, EveryLineOfTheLogShowsWhole) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.AppendLog(u"Сбой чтения");
  form.AppendLog(UpdateStoppedLine);
  // Twenty rows of 14 pixels take 280, more than the log's height of 182, so the scroll bar has to
  // appear and narrow the room for text.
  for (int i = 0; i < 20; ++i) {
    form.AppendLog(u"Повтор записи");
  }
  QCoreApplication::processEvents();
  ASSERT_TRUE(Log()->verticalScrollBar()->isVisible());

  QListWidgetItem* stop = Log()->item(1);
  const QStringList rows = stop->data(kLogRowsRole).toStringList();
  ASSERT_GE(rows.size(), 2);
  // Joining the rows with single spaces gives the line back, so it was broken at spaces and no
  // word was lost or cut.
  EXPECT_EQ(rows.join(QLatin1Char(' ')), ToQString(UpdateStoppedLine));
  // The item grows by 14 pixels per row, so a line broken into three rows is 42 high while the
  // short line above it stays at 14.
  EXPECT_EQ(Log()->visualItemRect(stop).height(), 14 * rows.size());
  EXPECT_EQ(Log()->visualItemRect(Log()->item(0)).height(), 14);
  for (const QString& row : rows) {
    // The viewport's width is used because it leaves out the scroll bar, unlike the width of the
    // list itself.
    EXPECT_LE(Log()->fontMetrics().horizontalAdvance(row) + 4, Log()->viewport()->width())
        << row.toStdString();
  }

  Log()->clearSelection();
  stop->setSelected(true);
  Log()->setFocus();
  QTest::keyClick(Log(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(UpdateStoppedLine));
}

TEST_F(TMFormTest, LogDoesNotFollowNewLines) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // A hundred rows of 14 pixels need 1400, far more than the log can show, so a list that followed
  // its newest line would have scrolled by now.
  for (int i = 0; i < 100; ++i) {
    form.AppendLog(u"строка");
  }
  QCoreApplication::processEvents();
  QScrollBar* bar = Log()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  // A current row of -1 means that appending made no line current; a current line could pull the
  // view towards it.
  EXPECT_EQ(Log()->currentRow(), -1);
  EXPECT_EQ(Log()->visualItemRect(Log()->item(0)).height(), 14);
}

TEST_F(TMFormTest, UpdateClicksArriveOnlyWhileB1IsEnabled) {
  int clicks = 0;
  form.OnUpdateClick = [&] { ++clicks; };
  auto* b1 = Control<QPushButton>("B1");
  // B1 starts disabled, and Qt does not turn a mouse click on a disabled button into a clicked
  // signal.
  QTest::mouseClick(b1, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  form.SetUpdateEnabled(true);
  QTest::mouseClick(b1, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(TMFormTest, ClosingTheWindowCallsTheCloseHandler) {
  int closes = 0;
  form.OnClose = [&] { ++closes; };
  form.show();
  // close() returns whether the close was accepted, so this also checks that the handler does not
  // keep the window open.
  EXPECT_TRUE(form.close());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TMFormTest, FirstShowCentresTheWindow) {
  // Starts from the corner so that the centred position has to come from showing the window.
  form.move(0, 0);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint screen_centre = form.screen()->availableGeometry().center();
  // Centres are whole pixels, so an odd size can put them one off in x and in y; the Manhattan
  // length adds the two, hence the 2.
  EXPECT_LE((form.geometry().center() - screen_centre).manhattanLength(), 2);
}

}  // namespace
}  // namespace kr29::testing
