#include "sim/demo/linux/sim_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

namespace {

constexpr int kDefaultBatteryRaw = 0x0EC0;

QPushButton* AddButton(QVBoxLayout* layout, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text));
  layout->addWidget(button);
  return button;
}

}  // namespace

SimWindow::SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend)
    : instrument_(instrument), backend_(backend) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QString::fromUtf8("Симулятор КР-29"));
  setObjectName(QStringLiteral("SimWindow"));
  auto* layout = new QVBoxLayout(this);

  state_ = new QLabel;
  layout->addWidget(state_);
  auto* plugging = new QHBoxLayout;
  plug_ = new QPushButton(QString::fromUtf8("Подключить"));
  unplug_ = new QPushButton(QString::fromUtf8("Отключить"));
  plugging->addWidget(plug_);
  plugging->addWidget(unplug_);
  layout->addLayout(plugging);
  connect(plug_, &QPushButton::clicked, this, [this] { Plug(); });
  connect(unplug_, &QPushButton::clicked, this, [this] { Unplug(); });

  auto* form = new QFormLayout;
  battery_ = new QSpinBox;
  battery_->setRange(0, 0xFFFF);
  battery_->setValue(kDefaultBatteryRaw);
  battery_->setToolTip(QString::fromUtf8("Отсчёт АЦП; 3405 и ниже — низкий заряд"));
  form->addRow(QString::fromUtf8("Батарея (отсчёт)"), battery_);
  layout->addLayout(form);
  instrument_.SetBattery(kDefaultBatteryRaw);
  connect(battery_, &QSpinBox::valueChanged, this,
          [this](int raw) { instrument_.SetBattery(static_cast<std::uint16_t>(raw)); });

  connect(AddButton(layout, "Занят: три ответа"), &QPushButton::clicked, this,
          [this] { instrument_.AnswerBusy(3); });
  connect(
      AddButton(layout, "Неверная сумма в следующем блоке"), &QPushButton::clicked, this, [this] {
        instrument_.WrongChecksumAtBlock(static_cast<int>(instrument_.BlocksWrittenSinceErase()));
      });
  connect(AddButton(layout, "Сбой чтения: три чтения"), &QPushButton::clicked, this,
          [this] { instrument_.FailNextReads(3); });

  ShowPlugged();
}

void SimWindow::Plug() {
  // An instrument that dropped off by itself is gone from the system too.
  if (path_.empty() || !instrument_.IsPluggedIn()) {
    path_ = backend_.PlugInstrument(instrument_);
  }
  ShowPlugged();
}

void SimWindow::Unplug() {
  if (!path_.empty()) {
    backend_.Unplug(path_);
    path_.clear();
  }
  ShowPlugged();
}

void SimWindow::ShowPlugged() {
  const bool plugged = !path_.empty() && instrument_.IsPluggedIn();
  state_->setText(QString::fromUtf8(plugged ? "Прибор подключён" : "Прибор отключён"));
  plug_->setEnabled(!plugged);
  unplug_->setEnabled(plugged);
}

}  // namespace kr29
