// Linked with the image embedded as version F7.89: everything that names the firmware says
// so, not the demo image's F1.23.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "tests/support/fake_view.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

TEST(OtherVersionTest, TheTitleAndVersionNameTheImagesVersion) {
  VirtualClock clock;
  FakeView view(clock);
  ProgramState S;
  S.MForm = &view;
  FormCreate(S, {});
  EXPECT_EQ(view.Caption, u"Прошивка версии F7.89 для КР29");

  const std::string version = VersionText("kr29-flasher");
  EXPECT_NE(version.find("firmware image F7.89 "), std::string::npos) << version;
}

}  // namespace
}  // namespace kr29::testing
