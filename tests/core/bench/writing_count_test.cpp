#include "bench/writing_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kr29 {
namespace {

struct Heard : UpdateListener {
  void UpdateBegan() override { calls.push_back("began"); }
  void UpdateEnded(const Text& result) override {
    calls.push_back("ended " + std::string(result.begin(), result.end()));
  }
  std::vector<std::string> calls;
};

// However the slots' writes overlap, the program's listener hears one begin and one end per
// stretch of writing, and its calls come through `post`.
TEST(WritingCount, TheProgramHearsTheFirstBeginAndTheLastEnd) {
  Heard heard;
  std::vector<std::function<void()>> posted;
  WritingCount count(heard, [&posted](std::function<void()> call) { posted.push_back(call); });
  count.Began();
  count.Began();
  count.Ended(u"a");
  count.Began();
  count.Ended(u"b");
  EXPECT_EQ(posted.size(), 1u);  // nothing runs but through the post
  count.Ended(u"c");
  count.Began();
  count.Ended(u"d");
  for (const auto& call : posted) {
    call();
  }
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"began", "ended c", "began", "ended d"}));
}

}  // namespace
}  // namespace kr29
