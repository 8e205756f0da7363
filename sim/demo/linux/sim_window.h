#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kr29 {

class SimulatedHidBackend;
class SimulatedInstrument;

// The demo's control window for its simulated instrument: plug and unplug it, set its
// battery, and make it misbehave once. It lives as long as the main window: it has no close
// button and cannot be closed on its own, so it is never lost; it opens without taking the
// keyboard from the main window.
class SimWindow : public QWidget {
 public:
  SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend);

  // Plugs the instrument into the simulated system (also what the Plug button does).
  void Plug();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Unplug();
  void ShowPlugged();

  SimulatedInstrument& instrument_;
  SimulatedHidBackend& backend_;
  std::string path_;
  QLabel* state_;
  QPushButton* plug_;
  QPushButton* unplug_;
  QSpinBox* battery_;
};

}  // namespace kr29
