/*
 * Exercises the GUID generators and the text identifiers that objects carry. Fake generators
 * override the protected CreateSequential hook with fixed bytes, so that byte layout and failure
 * handling can be checked exactly, while other tests call the real system source or pin the clock.
 * The default generator is state shared by the whole process, so the test that replaces it does so
 * through a scope object that puts the old one back. The last part sends an object's identifier
 * through the XML and the binary serializer.
 */
#include <calvaron/objectmodel/identifiers.h>
#include <calvaron/platform/clock.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/xmlserializer.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <set>

namespace Calvaron::ObjectModel {
namespace {

using Framework::Clock;
using Framework::DateTime;
using Framework::DateTimeKind;
using Framework::ToUtf8;

using Bytes = std::array<std::uint8_t, 16>;
// Each byte equals its index, so a failing comparison shows directly which position a byte was
// moved from.
constexpr Bytes Counting = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Generators whose system call is replaced: it hands out `Counting` and reports
// success, or reports failure with errno set.
class FakeSystemGenerator : public SystemSequentialGuidGenerator {
 public:
  // The fallback goes to the base class, whose Generate uses it to choose between an empty and a
  // random identifier when the hook below returns false.
  FakeSystemGenerator(bool succeed, SequentialFallback fallback)
      : SystemSequentialGuidGenerator(fallback), succeed_(succeed) {}

 protected:
  // The bytes are filled even when failure is reported, so a test that expects an empty or random
  // identifier also proves that Generate discards them.
  bool CreateSequential(Bytes& bytes) override {
    bytes = Counting;
    if (!succeed_) errno = EACCES;
    return succeed_;
  }

 private:
  bool succeed_;
};

// Takes no fallback, since this kind of generator answers a failed system call with an exception
// that carries errno.
class FakeSequentialGenerator : public SequentialGuidGenerator {
 public:
  explicit FakeSequentialGenerator(bool succeed) : succeed_(succeed) {}

 protected:
  bool CreateSequential(Bytes& bytes) override {
    bytes = Counting;
    if (!succeed_) errno = EACCES;
    return succeed_;
  }

 private:
  bool succeed_;
};

TEST(SequentialGuidGenerator, LayoutOfTheSystemIdentifierAndTheReorderedOne) {
  // The system's bytes as they are: the first three fields read little-endian.
  const Guid system = FakeSystemGenerator(true, SequentialFallback::Empty).Generate();
  // The array passes through unchanged and just the text form swaps bytes: stored 00 01 02 03 is a
  // little-endian field and prints as 03020100.
  EXPECT_EQ(system.ToByteArray(), Counting);
  EXPECT_EQ(ToUtf8(system.ToString()), "03020100-0504-0706-0809-0a0b0c0d0e0f");
  // Reordered: the text shows the system's first eight bytes in their stored order.
  const Guid reordered = FakeSequentialGenerator(true).Generate();
  EXPECT_EQ(ToUtf8(reordered.ToString()), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  // Bytes 0 to 3 are reversed and the pairs 4-5 and 6-7 are swapped, which cancels the swap made
  // when printing; the last eight bytes stay where they were.
  const Bytes expected = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(reordered.ToByteArray(), expected);
}

TEST(SequentialGuidGenerator, FailuresFollowEachGeneratorsRule) {
  EXPECT_TRUE(FakeSystemGenerator(false, SequentialFallback::Empty).Generate().IsEmpty());
  const Guid random = FakeSystemGenerator(false, SequentialFallback::Random).Generate();
  EXPECT_FALSE(random.IsEmpty());
  EXPECT_EQ(random.Version(), 4);
  // A try block instead of EXPECT_THROW, because the error code inside the exception has to be
  // compared with the errno set by the fake.
  try {
    FakeSequentialGenerator(false).Generate();
    ADD_FAILURE() << "no error raised";
  } catch (const OperatingSystemException& e) {
    EXPECT_EQ(e.ErrorCode(), EACCES);
  }
}

TEST(SystemSequentialGuidGenerator, SystemIdentifiersAreTimeBasedInGuidLayout) {
  // The bytes are a time-based identifier (version 1): its version nibble lands in the
  // third field only with the fields turned little-endian.
  Bytes first{};
  Bytes second{};
  // The static call delivers the raw system bytes, without a fallback that could hide a failure
  // behind a random identifier.
  EXPECT_TRUE(SystemSequentialGuidGenerator::CreateSystemSequential(first));
  EXPECT_TRUE(SystemSequentialGuidGenerator::CreateSystemSequential(second));
  EXPECT_NE(SystemSequentialGuidGenerator().Generate(), Guid());
  EXPECT_EQ(Guid(first).Version(), 1);
  // The mask keeps the top two bits, which must be 10 in binary, so byte 8 lies between 0x80 and
  // 0xBF.
  EXPECT_EQ(first[8] & 0xC0, 0x80);  // RFC 4122 variant
  EXPECT_NE(first, second);
  EXPECT_TRUE(SystemSequentialGuidGenerator().Support());
  EXPECT_TRUE(SequentialGuidGenerator().Support());
}

// Replaces the process-wide default generator for one scope. The previous generator is read in the
// member initializer, before the body installs the new one, and the destructor restores it even
// when an assertion leaves the test early. Copying is deleted because each copy would restore the
// old generator at its own end of life.
class ScopedDefaultGenerator {
 public:
  explicit ScopedDefaultGenerator(std::shared_ptr<IGuidGenerator> generator)
      : previous_(GuidGenerators::DefaultGenerator()) {
    GuidGenerators::SetDefaultGenerator(std::move(generator));
  }
  ~ScopedDefaultGenerator() { GuidGenerators::SetDefaultGenerator(previous_); }
  ScopedDefaultGenerator(const ScopedDefaultGenerator&) = delete;
  ScopedDefaultGenerator& operator=(const ScopedDefaultGenerator&) = delete;

 private:
  std::shared_ptr<IGuidGenerator> previous_;
};

TEST(GuidGenerators, TheDefaultGeneratorNeverHandsOutTheEmptyIdentifier) {
  const auto initial =
      std::dynamic_pointer_cast<SystemSequentialGuidGenerator>(GuidGenerators::DefaultGenerator());
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(initial->Fallback(), SequentialFallback::Random);
  // A set drops duplicates, so a size of 100 after 100 inserts proves that the identifiers all
  // differ.
  std::set<Guid> seen;
  for (int i = 0; i < 100; ++i) {
    const Guid id = GuidGenerators::NewGuid();
    EXPECT_FALSE(id.IsEmpty());
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);

  // A replacement that fails: NewGuid falls back to a random identifier.
  auto failing = std::make_shared<FakeSystemGenerator>(false, SequentialFallback::Empty);
  // Declared after the checks on the initial generator, which need the original default still in
  // place.
  const ScopedDefaultGenerator scope(failing);
  EXPECT_EQ(GuidGenerators::DefaultGenerator(), failing);
  EXPECT_TRUE(GuidGenerators::DefaultGenerator()->Generate().IsEmpty());
  EXPECT_EQ(GuidGenerators::NewGuid().Version(), 4);
  // A null generator is refused before anything is replaced, as the next check shows.
  EXPECT_THROW(GuidGenerators::SetDefaultGenerator(nullptr), Framework::ArgumentNullException);
  EXPECT_EQ(GuidGenerators::DefaultGenerator(), failing);
}

struct TimeOrderedCase {
  DateTime local;
  std::uint16_t days;
  std::uint32_t units;
};

// Generates one identifier at a chosen local time. The clock source takes universal time, so the
// value is converted first; the source stays installed until the function returns, after Generate
// has run.
Bytes TimeOrderedAt(DateTime local) {
  const Clock::ScopedSource clock(local.ToUniversalTime());
  return TimeOrderedGuidGenerator().Generate().ToByteArray();
}

// Reads bytes 12 to 15 with the highest byte first. The upper bytes are widened to unsigned before
// shifting, since a value of 128 or more shifted by 24 would not fit a signed int.
std::uint32_t UnitsOf(const Bytes& g) {
  return std::uint32_t{g[12]} << 24 | std::uint32_t{g[13]} << 16 | std::uint32_t{g[14]} << 8 | g[15];
}

TEST(TimeOrderedGuidGenerator, LastSixBytesCarryTheLocalDateAndTime) {
  // 2024-03-09 is day 45,358 after 1900-01-01; 13:45:30.250 is 49,530,250 ms, which is
  // 14,859,076 units of 3.333333 ms.
  const TimeOrderedCase cases[] = {
      {DateTime(1900, 1, 2, DateTimeKind::Local), 1, 0},
      {DateTime(1900, 1, 1, 23, 59, 59, 999, DateTimeKind::Local), 0, 25'920'002},
      {DateTime(2024, 3, 9, 13, 45, 30, 250, DateTimeKind::Local), 45'358, 14'859'076},
      // Past day 65,535 only the low 16 bits are kept.
      {DateTime(2079, 6, 7, DateTimeKind::Local), 0, 0},
  };
  // The divisor is 3.333333 and not exactly ten thirds, which shows late in the day: 86,399,999 ms
  // gives 25,920,002 whole units, where an exact third would give 25,919,999. The last case is day
  // 65,536, whose low 16 bits are 0.
  for (const auto& c : cases) {
    const Bytes g = TimeOrderedAt(c.local);
    EXPECT_EQ(g[10] << 8 | g[11], c.days) << ToUtf8(c.local.ToString(u"o"));
    EXPECT_EQ(UnitsOf(g), c.units) << ToUtf8(c.local.ToString(u"o"));
    EXPECT_EQ(Guid(g).Version(), 4);
  }
  // 10 ms later on the same day: 3 units on, the same day bytes.
  const DateTime at(2024, 3, 9, 8, 0, 0, DateTimeKind::Local);
  const Bytes a = TimeOrderedAt(at);
  // A tick is 100 ns, so 10,000 ticks make one millisecond and this adds ten.
  const Bytes b = TimeOrderedAt(at.AddTicks(10 * 10'000));
  EXPECT_EQ(UnitsOf(b) - UnitsOf(a), 3u);
  EXPECT_EQ(a[10], b[10]);
  EXPECT_EQ(a[11], b[11]);
  EXPECT_NE(Guid(a), Guid(b));
  EXPECT_TRUE(TimeOrderedGuidGenerator().Support());
  EXPECT_TRUE(RandomGuidGenerator().Support());
  EXPECT_EQ(RandomGuidGenerator().Generate().Version(), 4);
}

TEST(IdentifiedObject, IdentifiersAndTheirComparisons) {
  auto item = std::make_shared<IdentifiedObject>();
  EXPECT_FALSE(item->ID.has_value());
  EXPECT_FALSE(item->HasID());
  EXPECT_TRUE(item->IsID(std::nullopt));
  EXPECT_FALSE(item->IsID(u"a"));

  // IsID ignores case, while SameID below compares the text exactly, so the same pair of spellings
  // gives opposite answers.
  item->ID = u"Ab-12";
  EXPECT_TRUE(item->IsID(u"aB-12"));
  EXPECT_FALSE(item->IsID(u"aB-13"));
  EXPECT_FALSE(item->IsID(std::nullopt));
  EXPECT_FALSE(IdentifierUtility::SameID(u"Ab-12", u"aB-12"));
  EXPECT_TRUE(IdentifierUtility::SameID(u"Ab-12", u"Ab-12"));
  EXPECT_TRUE(IdentifierUtility::SameID(std::nullopt, std::nullopt));
  // An empty identifier and a missing one are different values here, although IsValidID rejects
  // both.
  EXPECT_FALSE(IdentifierUtility::SameID(u"", std::nullopt));

  EXPECT_TRUE(IdentifiedObject::IsValidID(u"x"));
  EXPECT_FALSE(IdentifiedObject::IsValidID(u""));
  EXPECT_FALSE(IdentifiedObject::IsValidID(std::nullopt));
}

TEST(IdentifiedObject, EnsureIDKeepsAnExistingIdentifier) {
  auto item = std::make_shared<IdentifiedObject>();
  item->ID = u"kept";
  item->EnsureID();
  EXPECT_EQ(item->ID, u"kept");

  for (const std::optional<std::u16string>& missing : {std::optional<std::u16string>(),
                                                       std::optional<std::u16string>(u"")}) {
    // Both a missing and an empty identifier count as absent, so EnsureID has to fill in either.
    item->ID = missing;
    item->EnsureID();
    ASSERT_TRUE(item->HasID());
    // 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(item->ID->size(), 36u);
    EXPECT_EQ(Guid::Parse(*item->ID).Version(), 4);
    // Printing the parsed value gives back the same text only if the identifier was already in the
    // standard printed form.
    EXPECT_EQ(*item->ID, Guid::Parse(*item->ID).ToString());  // lower case
  }
  const std::u16string before = *item->ID;
  // NewID replaces an identifier that is present, where EnsureID would have kept it.
  item->NewID();
  EXPECT_NE(item->ID, before);
  EXPECT_EQ(item->GetType().FullName(), u"Calvaron.ObjectModel.IdentifiedObject");
}

}  // namespace
}  // namespace Calvaron::ObjectModel

namespace Calvaron::ObjectModel::IdentifierTests {

class Account : public IdentifiedObject {};
// Registers no property of its own, so the identifier compared after each round trip has to come
// through the base type.
CALVARON_TYPE(Account, u"Calvaron.Tests.ObjectModel.Account") {
  type.Base<IdentifiedObject>().Attributes(Framework::SerializableAttribute());
}

TEST(IdentifiedObject, IdentifierSurvivesBothObjectSerializers) {
  auto account = std::make_shared<Account>();
  account->NewID();
  const Framework::XmlSerializer xml(Framework::TypeOf<Account>());
  auto fromXml = xml.DeserializeFromText(xml.SerializeToText(Framework::Value(account)))
                     .As<std::shared_ptr<Account>>();
  ASSERT_NE(fromXml, nullptr);
  EXPECT_EQ(fromXml->ID, account->ID);

  Framework::BinaryObjectSerializer binary;
  auto fromBinary = binary.FromBytes<Account>(binary.ToBytes(Framework::Value(account)));
  ASSERT_NE(fromBinary, nullptr);
  EXPECT_EQ(fromBinary->ID, account->ID);
}

}  // namespace Calvaron::ObjectModel::IdentifierTests
