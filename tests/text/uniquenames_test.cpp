#include <calvaron/platform/exceptions.h>
#include <calvaron/text/uniquenames.h>

#include "culturescope.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace Calvaron::Text {
namespace {

using Testing::CultureScope;
using Testing::InEachCulture;
using Texts = std::vector<std::u16string>;

TEST(UniqueNames, BaseNameFirstThenTheCounter) {
  InEachCulture([] {
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Box", Texts{u"box", u"Box (1)"}), u"Box (2)");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Box", Texts{}), u"Box");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Box", Texts{u"BOX (1)"}), u"Box");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Box", Texts{u"Box"}, u"{0}_{1}"), u"Box_1");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Box", Texts{u"Box", u"box_1"}, u"{0}_{1}"),
              u"Box_2");
    // Only case is ignored: a full-width name takes nothing from the ASCII one.
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"item", Texts{u"\uFF49\uFF54\uFF45\uFF4D"}), u"item");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(
                  u"a", std::vector<OptionalText>{std::nullopt, u"A"}),
              u"a (1)");
  });
}

TEST(UniqueNames, TakenNamesCompareInTheCurrentCulture) {
  {
    const CultureScope tr(u"tr-TR");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Item", Texts{u"\u0131tem"}), u"Item (1)");
    EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Item", Texts{u"item"}), u"Item");
  }
  const CultureScope en(u"en-US");
  EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Item", Texts{u"\u0131tem"}), u"Item");
  EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Item", Texts{u"item"}), u"Item (1)");
}

TEST(UniqueNames, PredicateAndSelectorForms) {
  std::vector<std::u16string> asked;
  const std::u16string name = UniqueNames::GenerateUnqiueName(u"File", [&](std::u16string_view n) {
    asked.emplace_back(n);
    return asked.size() == 3;
  });
  EXPECT_EQ(name, u"File (2)");
  EXPECT_EQ(asked, (Texts{u"File", u"File (1)", u"File (2)"}));

  struct Shape {
    std::u16string Name;
  };
  const std::vector<Shape> shapes{{u"Circle"}, {u"circle (1)"}};
  EXPECT_EQ(UniqueNames::GenerateUnqiueName(u"Circle", shapes,
                                            [](const Shape& s) { return s.Name; }),
            u"Circle (2)");
  EXPECT_EQ(UniqueNames::GenerateUnqiueName(
                u"Circle", shapes, [](const Shape& s) { return s.Name; }, u"{0}#{1}"),
            u"Circle#1");
}

TEST(UniqueNames, SearchesThatCouldNeverEndRaise) {
  // A pattern without the counter: the same candidate forever. Raised before any call.
  int calls = 0;
  const auto countCalls = [&](std::u16string_view) {
    ++calls;
    return true;
  };
  EXPECT_THROW(UniqueNames::GenerateUnqiueName(u"x", countCalls, u"{0} copy"),
               Framework::ArgumentException);
  EXPECT_THROW(UniqueNames::GenerateUnqiueName(u"x", Texts{u"x"}, u"copy"),
               Framework::ArgumentException);
  EXPECT_THROW(UniqueNames::GenerateUnqiueName(u"x", countCalls, u"{0} {2}"),
               Framework::FormatException);
  EXPECT_EQ(calls, 0);
  // A predicate that accepts nothing: the counter ends at INT_MAX.
  std::vector<std::u16string> asked;
  EXPECT_THROW(Detail::GenerateUniqueName(
                   u"x",
                   [&](std::u16string_view n) {
                     asked.emplace_back(n);
                     return false;
                   },
                   std::nullopt, INT_MAX - 1),
               Framework::OverflowException);
  EXPECT_EQ(asked, (Texts{u"x", u"x (2147483646)", u"x (2147483647)"}));
  // The predicate's own errors propagate.
  EXPECT_THROW(UniqueNames::GenerateUnqiueName(
                   u"x", [](std::u16string_view) -> bool { throw Framework::TimeoutException(); }),
               Framework::TimeoutException);
}

}  // namespace
}  // namespace Calvaron::Text
