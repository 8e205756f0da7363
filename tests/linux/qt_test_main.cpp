#include <gtest/gtest.h>

#include <QApplication>

// Widgets need an application object for the whole run. The tests need no display; test
// discovery runs this program without the test environment, so default to offscreen here.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
