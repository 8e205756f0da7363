/*
 * Lays out the Qt control window and wires its widgets to controls_, which does the work on the
 * simulated instrument. Plug and unplug clicks, and the public Plug(), change the state through
 * controls_ and then redraw it with ShowPlugged(). Battery and fault inputs go straight to
 * controls_ and leave the label and buttons alone.
 */
#include "sim/demo/linux/sim_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kr29 {

namespace {

QString Q(const Text& text) {
  return QString::fromStdU16String(text);
}

}  // namespace

SimWindow::SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend)
    : controls_(instrument, backend) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(Q(SimControls::WindowTitle));
  setObjectName(QStringLiteral("SimWindow"));
  auto* layout = new QVBoxLayout(this);

  // Made without a parent: the layout hands its widgets to this window, which then deletes them.
  state_ = new QLabel;
  layout->addWidget(state_);
  auto* plugging = new QHBoxLayout;
  plug_ = new QPushButton(Q(SimControls::PlugCaption));
  unplug_ = new QPushButton(Q(SimControls::UnplugCaption));
  plugging->addWidget(plug_);
  plugging->addWidget(unplug_);
  layout->addLayout(plugging);
  connect(plug_, &QPushButton::clicked, this, [this] { Plug(); });
  connect(unplug_, &QPushButton::clicked, this, [this] { Unplug(); });

  auto* form = new QFormLayout;
  battery_ = new QSpinBox;
  battery_->setRange(0, 0xFFFF);
  // Set before the connect below, so this does not call SetBattery(); the constructor of controls_
  // has already given the instrument the same value.
  battery_->setValue(SimControls::kDefaultBatteryRaw);
  battery_->setToolTip(Q(SimControls::BatteryHint));
  form->addRow(Q(SimControls::BatteryCaption), battery_);
  layout->addLayout(form);
  connect(battery_, &QSpinBox::valueChanged, this,
          [this](int raw) { controls_.SetBattery(static_cast<std::uint16_t>(raw)); });

  for (std::size_t fault = 0; fault < SimControls::kFaultCount; ++fault) {
    auto* button = new QPushButton(Q(SimControls::FaultCaption(fault)));
    layout->addWidget(button);
    // The fault is captured by value, since the click comes after the loop has ended.
    connect(button, &QPushButton::clicked, this, [this, fault] { controls_.InjectFault(fault); });
  }

  ShowPlugged();
}

void SimWindow::Plug() {
  controls_.Plug();
  ShowPlugged();
}

void SimWindow::Unplug() {
  controls_.Unplug();
  ShowPlugged();
}

void SimWindow::ShowPlugged() {
  const bool plugged = controls_.Plugged();
  state_->setText(Q(controls_.StateText()));
  plug_->setEnabled(!plugged);
  unplug_->setEnabled(plugged);
}

}  // namespace kr29
