/*
 * Checks that a matcher built from an object finds a row by the identity of its key, not by
 * Equals, and that one on untyped values tells number types apart.
 */
#include <calvaron/collections/keymatchers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

class Record : public Object {
 public:
  bool Equals(const Object&) const override { return true; }  // all records are equal
};

class Row : public Object, public IUniqueKey {
 public:
  explicit Row(Value key) : key_(std::move(key)) {}
  Value UniqueKey() const override { return key_; }

 private:
  Value key_;
};

}  // namespace

TEST(KeyMatchers, MatchesTheVeryKeyObject) {
  auto record = std::make_shared<Record>();
  auto equalRecord = std::make_shared<Record>();
  // A null entry, a Record without IUniqueKey and a row whose key is equal but another object must
  // all be passed over, leaving index 3.
  const std::vector<std::shared_ptr<Object>> rows{nullptr, std::make_shared<Record>(),
                                                  std::make_shared<Row>(equalRecord),
                                                  std::make_shared<Row>(record)};
  auto match = KeyMatchers::Matcher<Object>(record);
  EXPECT_EQ(std::ranges::find_if(rows, match) - rows.begin(), 3);
  EXPECT_FALSE(KeyMatchers::Matcher<Object>(Value())(rows[3]));

  const std::vector<Value> untyped{Value(std::make_shared<Row>(Value(7)))};
  EXPECT_TRUE(KeyMatchers::Matcher<Value>(Value(7))(untyped[0]));
  // A long 7 does not match the int key 7.
  EXPECT_FALSE(KeyMatchers::Matcher<Value>(Value(7L))(untyped[0]));
}
