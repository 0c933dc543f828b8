/*
 * Checks how CheckStates folds a sequence of check states into one and how it steps through them.
 * The first test runs a table of state lists, then counts reads to show where the fold stops. The
 * second uses a boolean reader over a list of mixed object types, and the last walks the cycle in
 * both directions.
 */
#include <calvaron/collections/checkstates.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

// Serves as the reader where the list elements already are states.
const auto kSelf = [](const CheckState& state) { return state; };
// A default-constructed CheckState holds neither true nor false, which stands for undetermined.
const CheckState kUndetermined;

}  // namespace

TEST(CheckStates, CombinesStates) {
  struct Case {
    std::vector<CheckState> states;
    // Decides whether undetermined entries can make the result undetermined: {false, undetermined}
    // gives false without it and undetermined with it.
    bool keepUndetermined;
    CheckState expected;
  };
  for (const Case& c : std::vector<Case>{
           {{true, true}, false, true},
           {{false, false}, false, false},
           {{true, false}, false, kUndetermined},
           {{false, true}, false, kUndetermined},  // the state that differs is read
           {{false, kUndetermined}, false, false},
           {{false, kUndetermined}, true, kUndetermined},
           {{false, kUndetermined, true}, false, false},  // stopped before the true
           {{kUndetermined, true, false}, false, kUndetermined},
           {{kUndetermined, kUndetermined}, false, false},
           {{kUndetermined, kUndetermined}, true, kUndetermined},
       }) {
    EXPECT_EQ(CheckStates::CalculateCheckState(c.states, kSelf, c.keepUndetermined), c.expected);
  }
  // Reading stops at the first state that differs.
  int reads = 0;
  const std::vector<CheckState> states{true, true, false, true, false};
  CheckStates::CalculateCheckState(
      states,
      [&reads](const CheckState& state) {
        // The counter shows how far the fold reads, which the result alone would not tell.
        ++reads;
        return state;
      },
      false);
  // The two true entries and the false at index 2 are read; the last two entries are not.
  EXPECT_EQ(reads, 3);
  const std::vector<CheckState> none;
  // An empty list is undetermined unless the fourth argument supplies another result.
  EXPECT_EQ(CheckStates::CalculateCheckState(none, kSelf, false), kUndetermined);
  EXPECT_EQ(CheckStates::CalculateCheckState(none, kSelf, false, true), CheckState(true));
}

TEST(CheckStates, TwoStateFunctionsAndTypeFilters) {
  class Item : public Object {
   public:
    explicit Item(bool checked) : checked_(checked) {}
    bool Checked() const { return checked_; }

   private:
    bool checked_;
  };
  // Has no Checked(), so it must be filtered out before the reader is called.
  class Other : public Object {};
  const std::vector<std::shared_ptr<Object>> items{std::make_shared<Item>(true),
                                                   std::make_shared<Other>(),
                                                   std::make_shared<Item>(true)};
  auto checked = [](const std::shared_ptr<Item>& item) { return item->Checked(); };
  // Both Item entries are checked and the Other between them has no say, so the result is true.
  EXPECT_EQ(CheckStates::CalculateCheckState<Item>(items, checked), CheckState(true));
  // The two-state form gives false for an empty list, unlike the three-state form above.
  EXPECT_EQ(CheckStates::CalculateCheckState<Item>(std::vector<std::shared_ptr<Object>>{}, checked),
            CheckState(false));
}

// The forward cycle is false, true, undetermined and back to false; the backward one is its
// reverse.
TEST(CheckStates, Stepping) {
  CheckState state = false;
  state = CheckStates::NextCheckState(state);
  EXPECT_EQ(state, CheckState(true));
  state = CheckStates::NextCheckState(state);
  EXPECT_EQ(state, kUndetermined);
  state = CheckStates::NextCheckState(state);
  EXPECT_EQ(state, CheckState(false));
  // A second argument of false leaves undetermined out, so true steps straight to false.
  EXPECT_EQ(CheckStates::NextCheckState(true, false), CheckState(false));
  EXPECT_EQ(CheckStates::PreviousCheckState(kUndetermined), CheckState(true));
  EXPECT_EQ(CheckStates::PreviousCheckState(true), CheckState(false));
  EXPECT_EQ(CheckStates::PreviousCheckState(false), kUndetermined);
  // Stepping back from false would reach undetermined; with that left out it reaches true.
  EXPECT_EQ(CheckStates::PreviousCheckState(false, false), CheckState(true));
}
