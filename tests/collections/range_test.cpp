/*
 * Checks an interval whose order comes from a comparer and whose ends can be included or excluded
 * separately, and the iterator that walks it with a step function. FromStart walks upwards,
 * FromEnd downwards, and Step picks the direction from what the function does. Building an
 * iterator tries the step once and rejects one that makes no progress. Enumeration then calls it
 * as values are drawn, and ends when the result leaves the range or fails to advance.
 */
#include <calvaron/collections/comparers.h>
#include <calvaron/collections/range.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

// The cut-off takes effect at 1001 values, far above the longest result expected here, so a walk
// that fails to stop gives a failed comparison and not a hang.
template <class T>
std::vector<T> Values(const RangeIterator<T>& iterator) {
  std::vector<T> values;
  for (const T& value : iterator) {
    values.push_back(value);
    if (values.size() > 1000) break;  // an endless enumeration shows as a long result
  }
  return values;
}

}  // namespace

TEST(Range, ConstructionChecksOrderAndComparer) {
  try {
    Range<int>(5, 1);
    FAIL();
  } catch (const ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), u"end");
    EXPECT_EQ(e.Message(), u"start must be lower than end according to comparer");
  }
  EXPECT_THROW(Range<int>(1, 5, nullptr), ArgumentNullException);
  // A reversed comparer makes 5 the lower end.
  Range<int> reversed(5, 1, Comparers::Reverse(DefaultComparer<int>::Default()));
  // In the reversed order 5 comes first and 1 last, so 3 lies between them and 6 comes before the
  // start.
  EXPECT_TRUE(reversed.Contains(3));
  EXPECT_FALSE(reversed.Contains(6));
}

TEST(Range, ContainsHonoursEndFlags) {
  const Range<int> single(3, 3);
  EXPECT_TRUE(single.Contains(3));
  // With equal ends, excluding one of them leaves nothing, and the enumeration below has to agree
  // by yielding no value.
  EXPECT_FALSE(single.ExcludeEnd().Contains(3));
  EXPECT_TRUE(Values(single.ExcludeEnd().FromStart([](int v) { return v + 1; })).empty());

  const auto r = Ranges::To(1, 10);
  struct Case {
    Range<int> range;
    int value;
    bool expected;
  };
  const Case cases[] = {{r, 1, true},  {r, 10, true},  {r, 0, false}, {r, 11, false},
                        {r.ExcludeStart(), 1, false}, {r.ExcludeEnd(), 10, false},
                        {r.ExcludeEnd(), 9, true}};
  for (const auto& c : cases) EXPECT_EQ(c.range.Contains(c.value), c.expected) << c.value;
}

TEST(Range, FlagChangesKeepOrMakeRanges) {
  const auto r = Ranges::To(1, 10);
  // Including an end that is already included gives an equal range.
  EXPECT_EQ(r.IncludeEnd(), r);
  EXPECT_EQ(r.IncludeStart(), r);
  const auto open = r.ExcludeStart().ExcludeEnd();
  EXPECT_FALSE(open.IncludesStart());
  EXPECT_FALSE(open.IncludesEnd());
  EXPECT_EQ(open.Comparer(), r.Comparer());
  EXPECT_TRUE(r.IncludesStart());  // the original is unchanged
}

TEST(Range, StepEnumerationTable) {
  const auto r = Ranges::To(1, 10);
  struct Case {
    const char* name;
    std::vector<int> actual;
    std::vector<int> expected;
  };
  // Step tries the function to find the direction: v + 3 moves up and starts at 1, v - 3 moves
  // down and starts at 10. An excluded end is passed over but still serves as the point to step
  // from: with both ends open and -4, 10 is skipped, 6 and 2 follow, and -2 lies outside.
  const Case cases[] = {
      {"+3", Values(r.Step([](int v) { return v + 3; })), {1, 4, 7, 10}},
      {"+3 open end", Values(r.ExcludeEnd().Step([](int v) { return v + 3; })), {1, 4, 7}},
      {"+4 jumps past", Values(r.Step([](int v) { return v + 4; })), {1, 5, 9}},
      {"-3 from end", Values(r.Step([](int v) { return v - 3; })), {10, 7, 4, 1}},
      {"+1 open start", Values(r.ExcludeStart().Step([](int v) { return v + 1; })),
       {2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"both open", Values(r.ExcludeStart().ExcludeEnd().FromEnd([](int v) { return v - 4; })),
       {6, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Range, EnumeratesAfreshAndLazily) {
  int calls = 0;
  const auto it = Ranges::To(1, 10).FromStart([&calls](int v) {
    ++calls;
    return v + 4;
  });
  EXPECT_EQ(calls, 1);  // the constructor's probe
  EXPECT_EQ(Values(it), (std::vector<int>{1, 5, 9}));
  // The calls return 5, 9 and 13, and 13 is past the end, so three values cost three calls.
  EXPECT_EQ(calls, 1 + 3);  // one call per value produced plus one
  EXPECT_EQ(Values(it), (std::vector<int>{1, 5, 9}));
}

TEST(Range, BadStepsAreRejected) {
  const auto r = Ranges::To(1, 10);
  try {
    // The check happens when the iterator is built, so the exception comes without any value being
    // drawn.
    r.Step([](int v) { return v; });
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), u"step does nothing, or progresses the wrong way");
  }
  EXPECT_THROW(r.FromStart([](int v) { return v - 1; }), ArgumentException);
  EXPECT_THROW(r.FromEnd([](int v) { return v + 1; }), ArgumentException);
  EXPECT_THROW(r.Step(nullptr), ArgumentNullException);
  EXPECT_THROW(RangeIterator<int>(r, nullptr), ArgumentNullException);
}

TEST(Range, StepThatStallsOrWrapsEndsEnumeration) {
  // Progresses at the first value, stalls at 5: would repeat 5 for ever.
  EXPECT_EQ(Values(Ranges::To(0, 10).FromStart([](int v) { return std::min(v + 1, 5); })),
            (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Wraps at the top of its type back to small values, which lie before the end again.
  const auto wrap = Ranges::To<std::uint8_t>(250, 255).FromStart(
      [](const std::uint8_t& v) { return static_cast<std::uint8_t>(v + 4); });
  // 250 steps to 254, and 254 + 4 = 258 wraps to 2. That does not follow 254, so the walk ends
  // although 2 is not past 255.
  EXPECT_EQ(Values(wrap), (std::vector<std::uint8_t>{250, 254}));
  const auto top = Ranges::To<std::uint32_t>(UINT32_MAX - 2, UINT32_MAX)
                       .FromStart([](const std::uint32_t& v) { return v + 1; });
  EXPECT_EQ(Values(top).size(), 3u);  // the end is yielded, then the wrap to 0 stops it
}

TEST(Range, StepCharacters) {
  EXPECT_EQ(Values(Ranges::StepCharacters(Ranges::To(u'a', u'e'), 2)),
            (std::vector<char16_t>{u'a', u'c', u'e'}));
  // A negative amount walks down from the upper end: k, h, e.
  EXPECT_EQ(Values(Ranges::StepCharacters(Ranges::To(u'e', u'k'), -3)),
            (std::vector<char16_t>{u'k', u'h', u'e'}));
  // Carrying past U+FFFF wraps round and ends the enumeration; a huge amount does not
  // overflow the arithmetic.
  EXPECT_EQ(Values(Ranges::StepCharacters(Ranges::To<char16_t>(0xFFF0, 0xFFFF), 8)),
            (std::vector<char16_t>{0xFFF0, 0xFFF8}));
  // INT_MAX modulo 65536 is 65535, so the first step goes from 0 straight to 0xFFFF. The next
  // would land on 65534, which is lower, and the walk ends with two values.
  EXPECT_EQ(Values(Ranges::StepCharacters(Ranges::To<char16_t>(0, 0xFFFF), INT_MAX)).size(), 2u);
  // 65536 is one full turn of a 16-bit unit: each character would map to itself, which counts as a
  // step that does nothing.
  EXPECT_THROW(Ranges::StepCharacters(Ranges::To(u'a', u'e'), 65536), ArgumentException);
}
