#pragma once

#include <QWidget>

#include "sim/demo/sim_controls.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace kr29 {

// On the main window: shows the control window again, once it has been closed.
inline constexpr QKeyCombination kShowSimWindowKeys = Qt::CTRL | Qt::SHIFT | Qt::Key_S;

class SimulatedHidBackend;
class SimulatedInstrument;

// The demo's control window for its simulated instrument: plug and unplug it, set its
// battery, and make it misbehave once. It opens without taking the keyboard from the main
// window; closing it only hides it (the demo brings it back with kShowSimWindowKeys).
class SimWindow : public QWidget {
 public:
  SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend);

  // Plugs the instrument into the simulated system (also what the Plug button does).
  void Plug();

 private:
  void Unplug();
  void ShowPlugged();

  SimControls controls_;
  QLabel* state_;
  QPushButton* plug_;
  QPushButton* unplug_;
  QSpinBox* battery_;
};

}  // namespace kr29
