#pragma once

#include <QWidget>

#include "sim/demo/sim_controls.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace kr29 {

class SimulatedHidBackend;
class SimulatedInstrument;

// The demo's control window for its simulated instrument, as Qt widgets.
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
