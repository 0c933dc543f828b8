/*
 * Converts values to bytes and back in both byte orders and compares the results with layouts
 * spelled out by hand, for integers, characters, booleans, floating-point numbers and decimals.
 * The tests reach two shared converters through Little() and Big(), and V turns the arrays
 * GetBytes returns into vectors that compare with byte literals. Reads take an array and an index,
 * and CopyBytes writes into an existing array, so further tests pin which exception a bad index
 * gives and that a refused write leaves the destination as it was. The last tests cover
 * hexadecimal text and use of the shared converters from several threads.
 */
#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using Conversion::EndianConverter;
using Conversion::Endianness;
using Bytes = std::vector<std::uint8_t>;

const EndianConverter& Little() { return EndianConverter::Little(); }
const EndianConverter& Big() { return EndianConverter::Big(); }

// N is deduced from the array GetBytes returns, so one helper serves widths from 1 byte (bool) to
// 16 (Decimal). A result of the wrong width then fails as a vector of the wrong length.
template <std::size_t N>
Bytes V(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

TEST(EndianConverter, SharedInstancesDescribeTheirOrder) {
  EXPECT_TRUE(Little().IsLittleEndian());
  EXPECT_FALSE(Big().IsLittleEndian());
  EXPECT_EQ(Little().Endianness(), Endianness::LittleEndian);
  EXPECT_EQ(Big().Endianness(), Endianness::BigEndian);
  // Addresses are compared, not contents: For has to hand back the same shared object as Big(),
  // not an equal copy.
  EXPECT_EQ(&EndianConverter::For(Endianness::BigEndian), &Big());
  EXPECT_EQ(&Little(), &EndianConverter::Little());
  // A cast can yield a value that names neither order, so For must test its argument instead of
  // treating everything but one order as the other.
  EXPECT_THROW(EndianConverter::For(static_cast<Endianness>(7)), ArgumentOutOfRangeException);
}

// Every integer layout, both orders, written and read back.
TEST(EndianConverter, IntegerLayoutsInBothOrders) {
  EXPECT_EQ(V(Big().GetBytes(std::int32_t{1})), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(V(Little().GetBytes(std::int32_t{1})), (Bytes{1, 0, 0, 0}));
  // -2 is 0xFFFE in two's complement, so the two bytes differ and a swapped order would show; -1
  // would look alike both ways.
  EXPECT_EQ(V(Big().GetBytes(std::int16_t{-2})), (Bytes{0xFF, 0xFE}));
  EXPECT_EQ(V(Little().GetBytes(std::int16_t{-2})), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(V(Big().GetBytes(std::uint16_t{0x1234})), (Bytes{0x12, 0x34}));
  EXPECT_EQ(V(Little().GetBytes(std::uint32_t{0x12345678})), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(V(Big().GetBytes(std::int64_t{0x0102030405060708})),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(V(Little().GetBytes(std::uint64_t{0x0102030405060708})),
            (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(V(Big().GetBytes(std::int64_t{-1})), Bytes(8, 0xFF));
  EXPECT_EQ(V(Big().GetBytes(u'\u20AC')), (Bytes{0x20, 0xAC}));
  EXPECT_EQ(V(Little().GetBytes(u'\u20AC')), (Bytes{0xAC, 0x20}));
  EXPECT_EQ(V(Big().GetBytes(true)), (Bytes{1}));
  EXPECT_EQ(V(Little().GetBytes(false)), (Bytes{0}));

  // 80 00 is the pattern 0x8000: the sign bit alone when read as signed, 32768 when read as
  // unsigned. The pair of checks shows that the bits are reinterpreted, not clamped.
  const Bytes minInt{0x80, 0x00};
  EXPECT_EQ(Big().ToInt16(minInt, 0), -32768);
  EXPECT_EQ(Big().ToUInt16(minInt, 0), 32768);
  const Bytes ones{0xFF, 0xFF};
  EXPECT_EQ(Little().ToInt16(ones, 0), -1);
  EXPECT_EQ(Little().ToUInt16(ones, 0), 65535);
  EXPECT_EQ(Little().ToChar(ones, 0), u'\uFFFF');
  const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Big().ToInt64(eight, 0), 0x0102030405060708);
  EXPECT_EQ(Little().ToUInt64(eight, 0), 0x0807060504030201u);
  // Index 4 selects the bytes 5 to 8. The order applies within those four bytes and does not
  // change where the read starts.
  EXPECT_EQ(Big().ToUInt32(eight, 4), 0x05060708u);
  EXPECT_EQ(Little().ToInt32(eight, 4), 0x08070605);
  EXPECT_EQ(Big().ToInt32(Bytes{0xFF, 0xFF, 0xFF, 0xFE}, 0), -2);
  EXPECT_EQ(Big().ToInt64(Bytes(8, 0xFF), 0), -1);
  EXPECT_EQ(Little().ToUInt64(Bytes(8, 0xFF), 0), std::numeric_limits<std::uint64_t>::max());
  // A byte of 2 still reads as true although GetBytes writes true as 1, so reading a boolean and
  // writing it again need not reproduce the byte.
  EXPECT_TRUE(Little().ToBoolean(Bytes{2}, 0));
  EXPECT_FALSE(Big().ToBoolean(Bytes{0}, 0));
}

TEST(EndianConverter, FloatsKeepEveryBitIncludingNaNPayloads) {
  EXPECT_EQ(V(Big().GetBytes(1.0f)), (Bytes{0x3F, 0x80, 0, 0}));
  EXPECT_EQ(V(Little().GetBytes(1.0)), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // Negative zero equals 0.0 under ==, so the sign is checked through the bytes here and through
  // std::signbit in the loop below.
  EXPECT_EQ(V(Big().GetBytes(-0.0)), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));

  // The exponent bits are all ones and the top fraction bit is clear, which makes the NaN
  // signalling. Arithmetic on it, or on some platforms a mere pass through a floating-point
  // register, may set that bit, so a changed pattern here points to a conversion that went through
  // a float value.
  const float nan = EndianConverter::Int32BitsToSingle(0x7FA12345);  // signalling, payload
  for (const EndianConverter* c : {&Little(), &Big()}) {
    const auto bytes = c->GetBytes(nan);
    // NaN compares unequal to itself, so the round trip is judged on the integer bit pattern.
    EXPECT_EQ(EndianConverter::SingleToInt32Bits(c->ToSingle(bytes, 0)), 0x7FA12345);
    const double dnan = EndianConverter::Int64BitsToDouble(0x7FF0000000000ABCLL);
    EXPECT_EQ(EndianConverter::DoubleToInt64Bits(c->ToDouble(c->GetBytes(dnan), 0)),
              0x7FF0000000000ABCLL);
    EXPECT_TRUE(std::signbit(c->ToDouble(c->GetBytes(-0.0), 0)));
  }
  EXPECT_EQ(V(Big().GetBytes(nan)), (Bytes{0x7F, 0xA1, 0x23, 0x45}));
  EXPECT_EQ(V(Little().GetBytes(nan)), (Bytes{0x45, 0x23, 0xA1, 0x7F}));
}

// A decimal is stored as four 32-bit words, three for the coefficient with the lowest first and
// then the flags. The byte order changes the bytes inside each word but not the sequence of the
// words, so the big-endian form is not the little-endian form read backwards.
TEST(EndianConverter, DecimalKeepsWordOrderAndReversesBytesWithinWords) {
  Bytes one(16, 0);
  // The low word comes first in both orders, so the big-endian 1 ends that word at index 3; a full
  // 16-byte reversal would have put it at index 15.
  one[3] = 1;
  EXPECT_EQ(V(Big().GetBytes(Decimal(1))), one);
  Bytes oneLittle(16, 0);
  oneLittle[0] = 1;
  EXPECT_EQ(V(Little().GetBytes(Decimal(1))), oneLittle);
  // The little-endian form is the Decimal's own 16-byte form.
  const Decimal value = Decimal::Parse(u"-12345678901234567890.123456");
  EXPECT_EQ(Little().GetBytes(value), value.GetBytes());

  // -1.5: lo 15, scale 1 (flags 0x80010000).
  const Decimal minusOneAndHalf = Decimal::Parse(u"-1.5");
  // The sign is bit 31 of the flags and the scale sits in bits 16 to 23. Big-endian therefore has
  // 80 01 at bytes 12 and 13, and little-endian has 01 80 at bytes 14 and 15.
  EXPECT_EQ(V(Big().GetBytes(minusOneAndHalf)),
            (Bytes{0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0}));
  EXPECT_EQ(V(Little().GetBytes(minusOneAndHalf)),
            (Bytes{15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x80}));

  Bytes max(16, 0);  // 96 set coefficient bits, then flags 0
  // Each word is all ones or all zeros, so reversing the bytes inside it changes nothing and the
  // same array is expected from both converters.
  for (int i = 0; i < 12; ++i) max[i] = 0xFF;
  for (const EndianConverter* c : {&Little(), &Big()}) {
    EXPECT_EQ(V(c->GetBytes(Decimal::MaxValue())), max);
    EXPECT_EQ(c->ToDecimal(max, 0), Decimal::MaxValue());
    const Decimal back = c->ToDecimal(c->GetBytes(value), 0);
    // Comparing the bit words covers the scale and the sign in the flags as well as the
    // coefficient.
    EXPECT_EQ(back.GetBits(), value.GetBits());
  }
  EXPECT_EQ(Big().ToDecimal(one, 0), Decimal(1));
}

TEST(EndianConverter, DecimalRejectsInvalidFlags) {
  // flags words (big-endian bytes 12..15) that are not scale 0-28 plus sign.
  const std::vector<std::array<std::uint8_t, 4>> bad = {
      {0x00, 0x1D, 0x00, 0x00},  // scale 29
      {0x00, 0xFF, 0x00, 0x00},  // scale 255
      {0x00, 0x00, 0x00, 0x01},  // bit 0
      {0x00, 0x00, 0x80, 0x00},  // bit 15
      {0x01, 0x00, 0x00, 0x00},  // bit 24
      {0x40, 0x00, 0x00, 0x00},  // bit 30
  };
  for (const auto& flags : bad) {
    Bytes bytes(12, 0);
    bytes.insert(bytes.end(), flags.begin(), flags.end());
    EXPECT_THROW(Big().ToDecimal(bytes, 0), ArgumentException);
    // The zero coefficient looks the same in both orders, so just the flags bytes are turned round
    // to give the little-endian converter the same bad word.
    Bytes little(bytes.begin(), bytes.begin() + 12);
    little.insert(little.end(), flags.rbegin(), flags.rend());
    EXPECT_THROW(Little().ToDecimal(little, 0), ArgumentException);
  }
  Bytes scale28(16, 0);
  // Scale 28 is the largest accepted value. With the sign bit set and a zero coefficient the bytes
  // are still valid, so a negative zero is not refused.
  scale28[13] = 28;
  scale28[12] = 0x80;
  EXPECT_EQ(Big().ToDecimal(scale28, 0).Scale(), 28);
}

TEST(EndianConverter, ReadsCheckTheRangeBeforeReading) {
  const Bytes bytes(8, 0);
  // 4 + 4 equals the length 8, the last index at which an int fits; index 5 would need a ninth
  // byte.
  EXPECT_NO_THROW(Big().ToInt32(bytes, 4));
  EXPECT_THROW(Big().ToInt32(bytes, 5), ArgumentOutOfRangeException);
  EXPECT_THROW(Big().ToInt32(bytes, -1), ArgumentOutOfRangeException);
  EXPECT_THROW(Little().ToInt64(bytes, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(Little().ToBoolean(bytes, 8), ArgumentOutOfRangeException);
  EXPECT_THROW(Little().ToInt16(Bytes{}, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(Little().ToDecimal(Bytes(16, 0), 1), ArgumentOutOfRangeException);
  EXPECT_THROW(Big().ToInt32(bytes, std::numeric_limits<int>::max()), ArgumentOutOfRangeException);
  // This is the smallest index whose sum with the width 4 no longer fits an int. A wrapped,
  // negative sum would pass a plain comparison with the length, so the check must not depend on
  // that addition in int.
  EXPECT_THROW(Big().ToInt32(bytes, std::numeric_limits<int>::max() - 3),
               ArgumentOutOfRangeException);
  EXPECT_THROW(Big().ToInt32(bytes, std::numeric_limits<int>::min()), ArgumentOutOfRangeException);
}

TEST(EndianConverter, CopyBytesWritesOnlyTheValueAndNeverOutsideTheArray) {
  // The 0xAA filler differs from the bytes written, so a write that strays onto a neighbour is
  // visible.
  Bytes bytes(6, 0xAA);
  Big().CopyBytes(std::int16_t{-2}, bytes, 2);
  EXPECT_EQ(bytes, (Bytes{0xAA, 0xAA, 0xFF, 0xFE, 0xAA, 0xAA}));
  Little().CopyBytes(std::int16_t{-2}, bytes, 4);
  EXPECT_EQ(bytes, (Bytes{0xAA, 0xAA, 0xFF, 0xFE, 0xFE, 0xFF}));

  const Bytes before = bytes;
  // 3 + 4 is 7, more than the 6 bytes there are. With index -1 on the next line the sum is 3,
  // which fits, so the failure comes from the index and has another type.
  EXPECT_THROW(Big().CopyBytes(std::int32_t{1}, bytes, 3), ArgumentOutOfRangeException);
  EXPECT_THROW(Big().CopyBytes(std::int32_t{1}, bytes, -1), IndexOutOfRangeException);
  // index + width would overflow int: still rejected, nothing written.
  EXPECT_THROW(Big().CopyBytes(std::int64_t{1}, bytes, std::numeric_limits<int>::max() - 2),
               ArgumentOutOfRangeException);
  EXPECT_THROW(Big().CopyBytes(std::int32_t{1}, bytes, std::numeric_limits<int>::min()),
               IndexOutOfRangeException);
  EXPECT_THROW(Big().CopyBytes(true, bytes, 6), ArgumentOutOfRangeException);
  // A Decimal that lacks room gives IndexOutOfRangeException even at index 0, where the narrower
  // values give ArgumentOutOfRangeException. Callers that catch by type depend on the difference.
  EXPECT_THROW(Little().CopyBytes(Decimal(1), bytes, 0), IndexOutOfRangeException);
  EXPECT_THROW(Little().CopyBytes(Decimal(1), bytes, -3), IndexOutOfRangeException);
  EXPECT_EQ(bytes, before);

  Bytes room(18, 0xAA);
  // The 16 bytes occupy 1 to 16, so 0 and 17 keep the filler and the 1 lands at 1 + 3 = 4. Index 3
  // below would need 19 bytes of the 18.
  Big().CopyBytes(Decimal(1), room, 1);
  EXPECT_EQ(room[0], 0xAA);
  EXPECT_EQ(room[4], 1);
  EXPECT_EQ(room[17], 0xAA);
  EXPECT_THROW(Big().CopyBytes(Decimal(1), room, 3), IndexOutOfRangeException);
}

// The room test (destination length below index + width) comes before the sign of the
// index: a negative index whose value would still end past the destination is out of
// range; one that passes the room test fails on the index. Nothing is written either way.
TEST(EndianConverter, CopyBytesTestsTheRoomBeforeTheIndex) {
  struct Case {
    // The rows are worked out for a width of 4. INT_MIN + 4 is still negative and so below any
    // length, which lets the last row through the room test to fail on the index.
    std::size_t length;
    int index;
    bool argumentError;  // ArgumentOutOfRangeException, else IndexOutOfRangeException
  } cases[] = {
      {2, -1, true},    // 2 < -1 + 4
      {3, -1, false},   // 3 == -1 + 4: the room test passes
      {0, -4, false},   // 0 == -4 + 4
      {0, -3, true},
      {8, -1, false},
      {1, std::numeric_limits<int>::min(), false},
  };
  for (const auto& c : cases) {
    Bytes bytes(c.length, 0xAA);
    const Bytes before = bytes;
    if (c.argumentError) {
      EXPECT_THROW(Big().CopyBytes(std::int32_t{1}, bytes, c.index), ArgumentOutOfRangeException)
          << c.length << " " << c.index;
      // A float is four bytes wide like the int above, so the same row must give the same
      // exception.
      EXPECT_THROW(Little().CopyBytes(1.0f, bytes, c.index), ArgumentOutOfRangeException);
    } else {
      EXPECT_THROW(Big().CopyBytes(std::int32_t{1}, bytes, c.index), IndexOutOfRangeException)
          << c.length << " " << c.index;
      EXPECT_THROW(Little().CopyBytes(1.0f, bytes, c.index), IndexOutOfRangeException);
    }
    EXPECT_EQ(bytes, before);
  }
  Bytes none;
  EXPECT_THROW(Big().CopyBytes(true, none, -1), IndexOutOfRangeException);  // 0 == -1 + 1
  EXPECT_THROW(Big().CopyBytes(true, none, 0), ArgumentOutOfRangeException);
}

TEST(EndianConverter, ToHexString) {
  const Bytes bytes{1, 42, 255};
  EXPECT_EQ(EndianConverter::ToHexString(bytes), u"01-2A-FF");
  EXPECT_EQ(EndianConverter::ToHexString(bytes, 1), u"2A-FF");
  // A start equal to the length is allowed and gives empty text; one further is refused.
  EXPECT_EQ(EndianConverter::ToHexString(bytes, 3), u"");
  EXPECT_EQ(EndianConverter::ToHexString(bytes, 0, 2), u"01-2A");
  EXPECT_EQ(EndianConverter::ToHexString(bytes, 1, 0), u"");
  EXPECT_EQ(EndianConverter::ToHexString(Bytes{}), u"");
  EXPECT_THROW(EndianConverter::ToHexString(bytes, 4), ArgumentOutOfRangeException);
  EXPECT_THROW(EndianConverter::ToHexString(bytes, -1), ArgumentOutOfRangeException);
  EXPECT_THROW(EndianConverter::ToHexString(bytes, 0, -1), ArgumentOutOfRangeException);
  // Start and count are each acceptable alone, but 2 + 2 passes the length 3, and that gives the
  // plain ArgumentException. The next check does the same with a sum that would overflow int.
  EXPECT_THROW(EndianConverter::ToHexString(bytes, 2, 2), ArgumentException);
  EXPECT_THROW(EndianConverter::ToHexString(bytes, 1, std::numeric_limits<int>::max()),
               ArgumentException);
}

TEST(EndianConverter, SharedInstancesWorkFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; wrong is
    // shared by reference and is therefore atomic.
    threads.emplace_back([&, t] {
      const EndianConverter& c = t % 2 == 0 ? EndianConverter::Big() : EndianConverter::Little();
      // The largest product is 9999 * 7919 = 79182081, which fits an int32, so the multiplication
      // cannot overflow.
      for (std::int32_t i = 0; i < 10000; ++i)
        if (c.ToInt32(c.GetBytes(i * 7919), 0) != i * 7919) ++wrong;
    });
  }
  // The threads hold references to locals, so they must be joined before wrong is read and before
  // the test returns.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
