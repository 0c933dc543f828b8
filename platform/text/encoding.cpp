/*
 * Converts between UTF-16 strings and bytes in UTF-8, UTF-16, UTF-32, ASCII and Latin-1. The
 * codecs are small state machines written against an output sink, so the loop that counts a result
 * is also the loop that stores it, and the two agree. Decoders and encoders keep a codec state
 * between calls, so input may be cut at any point, and a final call with `flush` turns an
 * unfinished piece into a replacement. The whole-buffer calls of an encoding start from a fresh
 * state with `flush` set and write without bounds checks, so the buffer must be sized first.
 */
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <typeinfo>

namespace Calvaron::Framework::IO {

namespace {

// Stands in for malformed input in both directions. It is one UTF-16 unit, but three bytes in
// UTF-8, two in UTF-16 and four in UTF-32, so room for it has to be asked like for a character.
constexpr char16_t Replacement = u'\uFFFD';

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Requires a high surrogate followed by a low one; other values give a meaningless number. For
// D83D DE00 the parts are 0x3D << 10 = 0xF400 and 0x200, which with 0x10000 make U+1F600.
constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Narrows a count for the public calls that return int. The test comes before the cast, because a
// larger value would otherwise turn into a wrong or negative int. `param` names the caller's
// argument in the exception.
int CheckedCount(std::size_t count, const char16_t* param) {
  if (count > static_cast<std::size_t>(INT_MAX))
    throw ArgumentOutOfRangeException(param, u"The result does not fit an int.");
  return static_cast<int>(count);
}

// ----- Output sinks --------------------------------------------------------------------
// The codecs below are written once against a sink that either counts or stores; a sink
// that stores says whether there is room before a step changes any state, so that a
// conversion can stop cleanly when the destination is full.

// Sinks take single units (`Put`) and runs of ASCII bytes (`PutAscii`, which takes as
// many of the `n` bytes as there is room for and returns that count).
template <typename T>
struct CountingSink {
  // Room is unlimited here, so a codec never stops early and `count` ends as the full length of
  // the output.
  std::size_t count = 0;
  static constexpr bool Room(std::size_t) { return true; }
  void Put(T) { ++count; }
  std::size_t PutAscii(const std::uint8_t*, std::size_t n) {
    count += n;
    return n;
  }
};

template <typename T>
struct SpanSink {
  // `begin` stays fixed so that Count() can tell how much was written; `next` moves from `begin`
  // to `end`.
  T* begin;
  T* next;
  T* end;
  explicit SpanSink(std::span<T> out)
      : begin(out.data()), next(out.data()), end(out.data() + out.size()) {}
  // Must be asked before Put, which does no check of its own. A codec asks for the whole output of
  // a step at once, so that a surrogate pair or a multi-byte character is never split between two
  // destinations.
  bool Room(std::size_t n) const { return static_cast<std::size_t>(end - next) >= n; }
  void Put(T value) { *next++ = value; }
  std::size_t PutAscii(const std::uint8_t* bytes, std::size_t n) {
    // Clamping here lets a long run fill the rest of the destination; the caller sees from the
    // smaller return value that it is full.
    n = std::min(n, static_cast<std::size_t>(end - next));
    for (std::size_t k = 0; k < n; ++k) next[k] = static_cast<T>(bytes[k]);
    next += n;
    return n;
  }
  std::size_t Count() const { return static_cast<std::size_t>(next - begin); }
};

// The length of the run of ASCII bytes at the start of `bytes` (eight at a time).
std::size_t AsciiRun(const std::uint8_t* bytes, std::size_t n) {
  // Finds whole words without a high bit first, then finishes byte by byte. With ten ASCII bytes,
  // one word covers eight and the second loop takes the last two.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    // Copying avoids a misaligned read, since `bytes + i` can be any address.
    std::memcpy(&word, bytes + i, 8);
    // Each byte of the mask tests the top bit of one input byte, so the byte order of the machine
    // does not matter. The word only tells that some byte is not ASCII; the loop below finds which
    // one.
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < n && bytes[i] < 0x80) ++i;
  return i;
}

// Ends a conversion early because the destination is full.
std::size_t Stop(bool& completed, std::size_t consumed) {
  // `consumed` is the index of the first input element not yet taken. The codec state must still
  // match that position, because the next call resumes from exactly there.
  completed = false;
  return consumed;
}

// ----- UTF-8 ---------------------------------------------------------------------------

struct Utf8Codec {
  // `needed` of 0 means that no sequence is open; `value` then has no meaning and the next byte is
  // read as a lead byte.
  struct DecodeState {
    char32_t value = 0;
    int needed = 0;                        // continuation bytes still to come
    std::uint8_t low = 0x80, high = 0xBF;  // valid range of the next byte
  };

  // Decodes with the replacement of maximal malformed subparts: an unexpected byte ends
  // the pending sequence with one U+FFFD and is then looked at again as a lead byte.
  template <typename Sink>
  static std::size_t Decode(DecodeState& s, std::span<const std::uint8_t> in, Sink& out, bool flush,
                            bool& completed) {
    // Collects six bits per continuation byte. E2 82 AC starts with value 2 and two bytes needed,
    // becomes 0x82 after the second byte, and (0x82 << 6) | 0x2C = U+20AC after the third.
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
      const std::uint8_t b = in[i];
      if (s.needed == 0) {
        if (b < 0x80) {
          // Text is mostly ASCII: take the whole run at once.
          const std::size_t run = AsciiRun(in.data() + i, n - i);
          // The run holds at least the byte just tested, so the loop moves on unless the sink is
          // full. What did fit is added to `i` before stopping, so those bytes are not converted
          // twice.
          const std::size_t taken = out.PutAscii(in.data() + i, run);
          i += taken;
          if (taken < run) return Stop(completed, i);
          continue;
        }
        // C0 and C1 are left out because they could only start an overlong form of a value below
        // 0x80.
        if (b >= 0xC2 && b <= 0xDF) {
          s = {static_cast<char32_t>(b & 0x1F), 1, 0x80, 0xBF};
        } else if (b >= 0xE0 && b <= 0xEF) {
          // The range of the second byte is narrowed for two leads: after E0 a byte below A0 would
          // be an overlong form, and after ED a byte above 9F would give a surrogate (D800 to
          // DFFF).
          s = {static_cast<char32_t>(b & 0x0F), 2,
               static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
               static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
        } else if (b >= 0xF0 && b <= 0xF4) {
          // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would
          // pass U+10FFFF. Checking this on the second byte means the finished value needs no
          // range test.
          s = {static_cast<char32_t>(b & 0x07), 3,
               static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
               static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
        } else {
          // Reached for 80 to C1 and F5 to FF, which cannot start a sequence. Each such byte gives
          // its own U+FFFD.
          if (!out.Room(1)) return Stop(completed, i);
          out.Put(Replacement);
        }
        ++i;
        continue;
      }
      // The open sequence is reported without consuming `b`. E2 82 41 gives U+FFFD and then "A";
      // ED A0 80 gives three U+FFFD, because A0 is refused after ED and neither A0 nor 80 can be a
      // lead byte.
      if (b < s.low || b > s.high) {
        if (!out.Room(1)) return Stop(completed, i);
        out.Put(Replacement);
        s = {};
        continue;  // the byte starts anew
      }
      const char32_t value = (s.value << 6) | (b & 0x3Fu);
      if (s.needed == 1) {
        // Room is tested before the last byte is consumed. On a stop the state still waits for
        // that byte, and the next call sees it again and produces the same character.
        const std::size_t units = value >= 0x10000 ? 2 : 1;
        if (!out.Room(units)) return Stop(completed, i);
        if (units == 2) {
          out.Put(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
          out.Put(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
          out.Put(static_cast<char16_t>(value));
        }
        s = {};
      } else {
        // Only the second byte of a sequence can have a narrowed range, so the full range is
        // restored for those that follow.
        s = {value, s.needed - 1, 0x80, 0xBF};
      }
      ++i;
    }
    // The input ended inside a sequence, which counts as one malformed part whatever number of
    // bytes it had. If there is no room, the input is already used up; a later call with empty
    // input and `flush` writes the replacement.
    if (flush && s.needed != 0) {
      if (!out.Room(1)) return Stop(completed, i);
      out.Put(Replacement);
      s = {};
    }
    // Also true when a sequence is still open and `flush` is false: its bytes count as consumed
    // and live on in the state.
    completed = true;
    return i;
  }

  // The caller has already asked for ScalarSize(c) bytes of room. The lead byte carries the top
  // bits and each later byte six more: U+00E9 becomes 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
  template <typename Sink>
  static void PutScalar(Sink& out, char32_t c) {
    if (c < 0x80) {
      out.Put(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
      out.Put(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
      out.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.Put(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
      out.Put(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
      out.Put(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
      out.Put(static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F)));
      out.Put(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
  }

  // Must give exactly the number of bytes PutScalar writes for the same value, since the room
  // check rests on it. Change the two together.
  static constexpr std::size_t ScalarSize(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
};

// ----- Encoding of UTF-16 input, shared by every codec ----------------------------------
// Walks the code units, pairs surrogates (a high surrogate at the end of a piece waits
// in the state), and hands each scalar value, or U+FFFD for an unpaired surrogate, to
// `Put`, which writes it in the target form.

struct PendingHigh {
  // Zero means that nothing is waiting, which is unambiguous because zero is not a surrogate.
  char16_t high = 0;
};

// Returns the number of code units consumed. `sizeOf` must name exactly what `put` writes for a
// value, as the room test is the only bounds check on this path.
template <typename Sink, typename SizeOf, typename PutScalar>
std::size_t EncodeScalars(PendingHigh& s, std::u16string_view in, Sink& out, bool flush,
                          bool& completed, SizeOf sizeOf, PutScalar put) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const char16_t c = in[i];
    // A high surrogate was consumed earlier without output, perhaps in a previous call. Only now
    // is it known whether it forms a pair.
    if (s.high != 0) {
      if (IsLowSurrogate(c)) {
        const char32_t value = CombineSurrogates(s.high, c);
        if (!out.Room(sizeOf(value))) return Stop(completed, i);
        put(out, value);
        s.high = 0;
        ++i;
      } else {
        // The waiting half is replaced, but `i` stays where it is, so the current unit is handled
        // with a clean state on the next round. D83D 0041 gives U+FFFD and then "A".
        if (!out.Room(sizeOf(Replacement))) return Stop(completed, i);
        put(out, Replacement);
        s.high = 0;  // `c` is looked at again
      }
      continue;
    }
    // Needs no room, since nothing is written until the next unit or a flush decides what the
    // surrogate becomes.
    if (IsHighSurrogate(c)) {
      s.high = c;
    } else {
      // A low surrogate seen here has no high one before it and is therefore unpaired.
      const char32_t value = IsLowSurrogate(c) ? Replacement : c;
      if (!out.Room(sizeOf(value))) return Stop(completed, i);
      put(out, value);
    }
    ++i;
  }
  // No partner can follow after the last piece. Without `flush` the half stays in the state and
  // the call still reports completion.
  if (flush && s.high != 0) {
    if (!out.Room(sizeOf(Replacement))) return Stop(completed, i);
    put(out, Replacement);
    s.high = 0;
  }
  completed = true;
  return i;
}

// Gives the UTF-8 writer the `State` and `Encode` shape that CodecEncoder, CountWhole and
// EncodeWhole expect of a codec.
struct Utf8Encode {
  using State = PendingHigh;
  template <typename Sink>
  static std::size_t Encode(State& s, std::u16string_view in, Sink& out, bool flush,
                            bool& completed) {
    return EncodeScalars(
        s, in, out, flush, completed, [](char32_t c) { return Utf8Codec::ScalarSize(c); },
        [](Sink& o, char32_t c) { Utf8Codec::PutScalar(o, c); });
  }
};

// Gives the UTF-8 reader the `State` and `Decode` shape that CodecDecoder, CountWhole and
// DecodeWhole expect of a codec.
struct Utf8Decode {
  using State = Utf8Codec::DecodeState;
  template <typename Sink>
  static std::size_t Decode(State& s, std::span<const std::uint8_t> in, Sink& out, bool flush,
                            bool& completed) {
    return Utf8Codec::Decode(s, in, out, flush, completed);
  }
};

// ----- UTF-16 --------------------------------------------------------------------------

template <bool BigEndian>
struct Utf16Decode {
  // Both fields can be occupied at once: after the little-endian bytes 3D D8 00, `high` is D83D
  // and `pendingByte` is 0.
  struct State {
    int pendingByte = -1;  // first byte of a unit whose second byte has not come
    char16_t high = 0;     // a high surrogate waiting for its partner
  };

  // The bytes 3D D8 make D83D in little-endian order and 3DD8 in big-endian order.
  static char16_t Unit(std::uint8_t first, std::uint8_t second) {
    return BigEndian ? static_cast<char16_t>((first << 8) | second)
                     : static_cast<char16_t>((second << 8) | first);
  }

  template <typename Sink>
  static std::size_t Decode(State& s, std::span<const std::uint8_t> in, Sink& out, bool flush,
                            bool& completed) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
      char16_t unit = 0;
      std::size_t take = 0;
      // `take` counts only bytes of the present input, which is one when the first half came with
      // an earlier call. The pending byte is read but not cleared yet, so that a stop for lack of
      // room leaves the unit to be rebuilt.
      if (s.pendingByte >= 0) {
        unit = Unit(static_cast<std::uint8_t>(s.pendingByte), in[i]);
        take = 1;
      } else if (i + 1 < n) {
        unit = Unit(in[i], in[i + 1]);
        take = 2;
      } else {
        // A last odd byte cannot form a unit. It is stored and counted as consumed, and the flush
        // step below still runs.
        s.pendingByte = in[i];
        ++i;
        break;
      }
      // What the unit produces, checked for room before any state changes.
      if (s.high != 0) {
        // The high half was held back when it arrived, so both halves go out together and a
        // destination never ends between them.
        if (IsLowSurrogate(unit)) {
          if (!out.Room(2)) return Stop(completed, i);
          out.Put(s.high);
          out.Put(unit);
          s.high = 0;
        } else if (IsHighSurrogate(unit)) {
          // The earlier high surrogate is lost, while the new one may still find a partner and
          // takes its place in the state.
          if (!out.Room(1)) return Stop(completed, i);
          out.Put(Replacement);
          s.high = unit;
        } else {
          // The replacement and the unit are written in one step, so this needs room for two.
          // Asking for one at a time would mean changing the state between the two writes.
          if (!out.Room(2)) return Stop(completed, i);
          out.Put(Replacement);
          out.Put(unit);
          s.high = 0;
        }
      } else if (IsHighSurrogate(unit)) {
        s.high = unit;
      } else {
        if (!out.Room(1)) return Stop(completed, i);
        out.Put(IsLowSurrogate(unit) ? Replacement : unit);
      }
      // The unit is committed only here, after its output has been stored. Moving this above the
      // room checks would lose a byte whenever the destination is full.
      s.pendingByte = -1;
      i += take;
    }
    // The surrogate is reported before the odd byte because it came first in the input, and up to
    // two U+FFFD can result. Each field is cleared as soon as its replacement is written, so a
    // stop between the two does not repeat the first.
    if (flush) {
      if (s.high != 0) {
        if (!out.Room(1)) return Stop(completed, i);
        out.Put(Replacement);
        s.high = 0;
      }
      if (s.pendingByte >= 0) {
        if (!out.Room(1)) return Stop(completed, i);
        out.Put(Replacement);
        s.pendingByte = -1;
      }
    }
    completed = true;
    return i;
  }
};

template <bool BigEndian>
struct Utf16Encode {
  using State = PendingHigh;
  // Writes one code unit as two bytes; the room for them was asked by EncodeScalars for the whole
  // scalar.
  template <typename Sink>
  static void PutUnit(Sink& out, char16_t u) {
    if (BigEndian) {
      out.Put(static_cast<std::uint8_t>(u >> 8));
      out.Put(static_cast<std::uint8_t>(u & 0xFF));
    } else {
      out.Put(static_cast<std::uint8_t>(u & 0xFF));
      out.Put(static_cast<std::uint8_t>(u >> 8));
    }
  }
  template <typename Sink>
  static std::size_t Encode(State& s, std::u16string_view in, Sink& out, bool flush,
                            bool& completed) {
    return EncodeScalars(
        s, in, out, flush, completed,
        [](char32_t c) -> std::size_t { return c >= 0x10000 ? 4 : 2; },
        [](Sink& o, char32_t c) {
          // Splits the value back into a pair: U+1F600 minus 0x10000 is 0xF600, whose upper bits
          // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
          if (c >= 0x10000) {
            PutUnit(o, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            PutUnit(o, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
          } else {
            PutUnit(o, static_cast<char16_t>(c));
          }
        });
  }
};

// ----- UTF-32 --------------------------------------------------------------------------

template <bool BigEndian>
struct Utf32Decode {
  // `count` runs from 0 to 3. The fourth byte is combined straight from the input and is not
  // stored in `bytes`.
  struct State {
    std::array<std::uint8_t, 4> bytes{};
    int count = 0;  // bytes of the current unit received so far
  };

  template <typename Sink>
  static std::size_t Decode(State& s, std::span<const std::uint8_t> in, Sink& out, bool flush,
                            bool& completed) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
      // The first three bytes are consumed without output and need no room. The fourth triggers
      // the conversion, and on a stop `count` remains 3, so only that byte has to be offered
      // again.
      if (s.count < 3) {
        s.bytes[static_cast<std::size_t>(s.count++)] = in[i++];
        continue;
      }
      const auto& b = s.bytes;
      const std::uint8_t last = in[i];
      // The little-endian bytes 00 F6 01 00 give (0x01 << 16) | (0xF6 << 8) = U+1F600, with the
      // last byte as the highest one.
      const char32_t value =
          BigEndian
              ? (char32_t{b[0]} << 24) | (char32_t{b[1]} << 16) | (char32_t{b[2]} << 8) | last
              : (char32_t{last} << 24) | (char32_t{b[2]} << 16) | (char32_t{b[1]} << 8) | b[0];
      // Values above 10FFFF and the surrogate range are not scalar values. Letting a surrogate
      // through would put an unpaired half into the output string.
      const bool valid = value <= 0x10FFFF && !IsSurrogate(value);
      const std::size_t units = valid && value >= 0x10000 ? 2 : 1;
      if (!out.Room(units)) return Stop(completed, i);
      if (!valid) {
        out.Put(Replacement);
      } else if (units == 2) {
        out.Put(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        out.Put(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
      } else {
        out.Put(static_cast<char16_t>(value));
      }
      s.count = 0;
      ++i;
    }
    // One to three leftover bytes count as a single broken unit.
    if (flush && s.count != 0) {
      if (!out.Room(1)) return Stop(completed, i);
      out.Put(Replacement);
      s.count = 0;
    }
    completed = true;
    return i;
  }
};

template <bool BigEndian>
struct Utf32Encode {
  using State = PendingHigh;
  template <typename Sink>
  static std::size_t Encode(State& s, std::u16string_view in, Sink& out, bool flush,
                            bool& completed) {
    return EncodeScalars(
        s, in, out, flush, completed, [](char32_t) -> std::size_t { return 4; },
        [](Sink& o, char32_t c) {
          // The shifts are 24, 16, 8, 0 in big-endian order and the reverse otherwise, so U+20AC
          // becomes 00 00 20 AC or AC 20 00 00.
          for (int k = 0; k < 4; ++k) {
            const int shift = BigEndian ? 24 - 8 * k : 8 * k;
            o.Put(static_cast<std::uint8_t>((c >> shift) & 0xFF));
          }
        });
  }
};

// ----- Single-byte encodings -----------------------------------------------------------

template <char32_t Limit>
struct SingleByteDecode {
  // Each byte stands alone, so nothing carries over between calls and `flush` has no effect on
  // decoding.
  struct State {};
  template <typename Sink>
  static std::size_t Decode(State&, std::span<const std::uint8_t> in, Sink& out, bool,
                            bool& completed) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (!out.Room(1)) return Stop(completed, i);
      // With a limit of 0x80 the byte E9 becomes U+FFFD. With 0x100 the test holds for every byte,
      // and E9 becomes U+00E9.
      out.Put(in[i] < Limit ? static_cast<char16_t>(in[i]) : Replacement);
    }
    completed = true;
    return in.size();
  }
};

// Values at or above `Limit` become `?`. An unpaired surrogate does too, because EncodeScalars
// hands it over as U+FFFD, which lies above both limits in use.
template <char32_t Limit>
struct SingleByteEncode {
  using State = PendingHigh;
  template <typename Sink>
  static std::size_t Encode(State& s, std::u16string_view in, Sink& out, bool flush,
                            bool& completed) {
    // A surrogate pair is one character and so becomes one `?`.
    return EncodeScalars(
        s, in, out, flush, completed, [](char32_t) -> std::size_t { return 1; },
        [](Sink& o, char32_t c) { o.Put(static_cast<std::uint8_t>(c < Limit ? c : U'?')); });
  }
};

// ----- Generic decoders and encoders over a codec ---------------------------------------

template <typename Codec>
class CodecDecoder final : public Decoder {
 public:
  void Reset() override { state_ = {}; }

 protected:
  std::size_t CountCore(std::span<const std::uint8_t> bytes, bool flush) const override {
    // Counts on a copy, so that asking for a length leaves the decoder where it was. Pending input
    // from earlier calls is part of the copy and so of the count.
    auto state = state_;
    CountingSink<char16_t> sink;
    bool completed = false;
    Codec::Decode(state, bytes, sink, flush, completed);
    return sink.count;
  }
  void ConvertCore(std::span<const std::uint8_t> bytes, std::span<char16_t> chars, bool flush,
                   std::size_t& bytesUsed, std::size_t& charsUsed, bool& completed) override {
    // Works on the real state. When `chars` fills up, the state and `bytesUsed` together describe
    // where the next call has to go on.
    SpanSink<char16_t> sink(chars);
    bytesUsed = Codec::Decode(state_, bytes, sink, flush, completed);
    charsUsed = sink.Count();
  }

 private:
  typename Codec::State state_{};
};

template <typename Codec>
class CodecEncoder final : public Encoder {
 public:
  void Reset() override { state_ = {}; }

 protected:
  std::size_t CountCore(std::u16string_view chars, bool flush) const override {
    // As in the decoder, a copy keeps the count from using up a high surrogate that is waiting.
    auto state = state_;
    CountingSink<std::uint8_t> sink;
    bool completed = false;
    Codec::Encode(state, chars, sink, flush, completed);
    return sink.count;
  }
  void ConvertCore(std::u16string_view chars, std::span<std::uint8_t> bytes, bool flush,
                   std::size_t& charsUsed, std::size_t& bytesUsed, bool& completed) override {
    SpanSink<std::uint8_t> sink(bytes);
    // The order of the counts is swapped against the decoder: here the characters are the input
    // and the bytes the output.
    charsUsed = Codec::Encode(state_, chars, sink, flush, completed);
    bytesUsed = sink.Count();
  }

 private:
  typename Codec::State state_{};
};

// Stores without checking: the caller made room for the full count.
template <typename T>
struct TrustedSink {
  T* begin;
  T* next;
  explicit TrustedSink(T* out) : begin(out), next(out) {}
  // Because this is true for any size, a codec does not stop on this sink. The buffer must hold at
  // least what CountWhole returns for the same input, or a proven upper bound of it.
  static constexpr bool Room(std::size_t) { return true; }
  void Put(T value) { *next++ = value; }
  std::size_t PutAscii(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) next[k] = static_cast<T>(bytes[k]);
    next += n;
    return n;
  }
  std::size_t Count() const { return static_cast<std::size_t>(next - begin); }
};

// Uses the same fresh state and the same `flush` as EncodeWhole, which is why its result is the
// exact size that function needs.
template <typename Codec>
std::size_t CountWhole(std::u16string_view chars) {
  typename Codec::State state{};
  CountingSink<std::uint8_t> sink;
  bool completed = false;
  Codec::Encode(state, chars, sink, true, completed);
  return sink.count;
}

// Returns the number of bytes written. `out` may be null only if the result is empty, as nothing
// is stored then.
template <typename Codec>
std::size_t EncodeWhole(std::u16string_view chars, std::uint8_t* out) {
  typename Codec::State state{};
  TrustedSink<std::uint8_t> sink(out);
  bool completed = false;
  Codec::Encode(state, chars, sink, true, completed);
  return sink.Count();
}

// The decoding overload, chosen by the type of the argument. A sequence cut off at the end is
// counted as its replacement.
template <typename Codec>
std::size_t CountWhole(std::span<const std::uint8_t> bytes) {
  typename Codec::State state{};
  CountingSink<char16_t> sink;
  bool completed = false;
  Codec::Decode(state, bytes, sink, true, completed);
  return sink.count;
}

// Returns the number of code units written, which can be less than the buffer holds if the caller
// sized it by a maximum.
template <typename Codec>
std::size_t DecodeWhole(std::span<const std::uint8_t> bytes, char16_t* out) {
  typename Codec::State state{};
  TrustedSink<char16_t> sink(out);
  bool completed = false;
  Codec::Decode(state, bytes, sink, true, completed);
  return sink.Count();
}

// Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 unit.
std::u16string ToText(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The bound of a maximum count: `count * factor + extra`, checked.
int MaxCount(int count, int factor, int extra, const char16_t* param) {
  if (count < 0) throw ArgumentOutOfRangeException(param, u"The count cannot be negative.");
  // Calculated in 64 bits so that the product cannot wrap before the test. A count of 800,000,000
  // with factor 3 and extra 3 gives 2,400,000,003, which is above INT_MAX and throws.
  const std::int64_t result = static_cast<std::int64_t>(count) * factor + extra;
  if (result > INT_MAX)
    throw ArgumentOutOfRangeException(param, u"The maximum count does not fit an int.");
  return static_cast<int>(result);
}

constexpr std::uint8_t Utf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t Utf16LEBom[] = {0xFF, 0xFE};
constexpr std::uint8_t Utf16BEBom[] = {0xFE, 0xFF};
constexpr std::uint8_t Utf32LEBom[] = {0xFF, 0xFE, 0x00, 0x00};
constexpr std::uint8_t Utf32BEBom[] = {0x00, 0x00, 0xFE, 0xFF};

// Changes only A to Z and does not depend on a locale, so encoding names match the same way under
// any culture.
char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  // The length is tested first because std::equal reads as many elements of `bytes` as the prefix
  // has.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

// ----- Decoder and Encoder -------------------------------------------------------------

Decoder::~Decoder() = default;

// Includes what earlier calls left pending and does not change the decoder, so a following
// GetChars with the same arguments needs exactly this much room.
int Decoder::GetCharCount(std::span<const std::uint8_t> bytes, bool flush) const {
  return CheckedCount(CountCore(bytes, flush), u"bytes");
}

int Decoder::GetChars(std::span<const std::uint8_t> bytes, std::span<char16_t> chars, bool flush) {
  // Counting first makes the call all or nothing: both exceptions are thrown before ConvertCore
  // touches the state, and the caller can retry with a larger buffer.
  const std::size_t needed = CountCore(bytes, flush);
  CheckedCount(needed, u"bytes");
  if (needed > chars.size())
    throw ArgumentException(u"The character buffer is too small for the decoded text.", u"chars");
  std::size_t bytesUsed = 0, charsUsed = 0;
  bool completed = false;
  // `completed` is not examined, since the count has shown that everything fits.
  ConvertCore(bytes, chars, flush, bytesUsed, charsUsed, completed);
  return static_cast<int>(charsUsed);
}

ConvertResult Decoder::Convert(std::span<const std::uint8_t> bytes, std::span<char16_t> chars,
                               bool flush) {
  constexpr auto Max = static_cast<std::size_t>(INT_MAX);
  // A longer input than one call can report is converted in part; `Completed` stays
  // false, so the caller comes back for the rest.
  const bool truncated = bytes.size() > Max;
  if (truncated) bytes = bytes.first(Max);
  // Keeps the number of characters written within int as well, so the casts in the result lose
  // nothing.
  if (chars.size() > Max) chars = chars.first(Max);
  std::size_t bytesUsed = 0, charsUsed = 0;
  bool completed = false;
  // A shortened input is not the end of the text. Flushing at the cut would replace a sequence
  // that merely continues in the remainder.
  ConvertCore(bytes, chars, flush && !truncated, bytesUsed, charsUsed, completed);
  return {static_cast<int>(bytesUsed), static_cast<int>(charsUsed), completed && !truncated};
}

Encoder::~Encoder() = default;

int Encoder::GetByteCount(std::u16string_view chars, bool flush) const {
  return CheckedCount(CountCore(chars, flush), u"chars");
}

int Encoder::GetBytes(std::u16string_view chars, std::span<std::uint8_t> bytes, bool flush) {
  // As in Decoder::GetChars, the size is checked before the state changes, so a high surrogate
  // that is waiting survives a failed call.
  const std::size_t needed = CountCore(chars, flush);
  CheckedCount(needed, u"chars");
  if (needed > bytes.size())
    throw ArgumentException(u"The byte buffer is too small for the encoded text.", u"bytes");
  std::size_t charsUsed = 0, bytesUsed = 0;
  bool completed = false;
  ConvertCore(chars, bytes, flush, charsUsed, bytesUsed, completed);
  return static_cast<int>(bytesUsed);
}

ConvertResult Encoder::Convert(std::u16string_view chars, std::span<std::uint8_t> bytes,
                               bool flush) {
  constexpr auto Max = static_cast<std::size_t>(INT_MAX);
  const bool truncated = chars.size() > Max;
  if (truncated) chars = chars.substr(0, Max);
  if (bytes.size() > Max) bytes = bytes.first(Max);
  std::size_t charsUsed = 0, bytesUsed = 0;
  bool completed = false;
  // Flushing is held back for a shortened input, as the cut may fall between the halves of a
  // surrogate pair.
  ConvertCore(chars, bytes, flush && !truncated, charsUsed, bytesUsed, completed);
  // The result lists bytes before characters in both directions, although ConvertCore of an
  // encoder reports them the other way round.
  return {static_cast<int>(bytesUsed), static_cast<int>(charsUsed), completed && !truncated};
}

// ----- Encoding ------------------------------------------------------------------------

Encoding::~Encoding() = default;

namespace {

// The shared instance of an encoding class built with `Args`.
template <class E, auto... Args>
const Encoding& SharedInstance() {
  // Built on first use, and the language makes that initialisation happen once even with several
  // threads. Each combination of class and arguments has its own object, so UTF-8 with and without
  // a mark are different instances.
  static const E instance(Args...);
  return instance;
}

}  // namespace

const Encoding& Encoding::Utf8() { return SharedInstance<Utf8Encoding, false>(); }
const Encoding& Encoding::Utf8WithBom() { return SharedInstance<Utf8Encoding, true>(); }
const Encoding& Encoding::Utf16LE() { return SharedInstance<Utf16Encoding, false, true>(); }
const Encoding& Encoding::Utf16BE() { return SharedInstance<Utf16Encoding, true, true>(); }
const Encoding& Encoding::Utf32LE() { return SharedInstance<Utf32Encoding, false, true>(); }
const Encoding& Encoding::Utf32BE() { return SharedInstance<Utf32Encoding, true, true>(); }
const Encoding& Encoding::Ascii() { return SharedInstance<AsciiEncoding>(); }
const Encoding& Encoding::Latin1() { return SharedInstance<Latin1Encoding>(); }

// UTF-8 without a byte order mark.
const Encoding& Encoding::Default() { return Utf8(); }

// Returns null for an unknown name. The whole name has to match apart from ASCII case, so "UTF-8"
// is found and " utf-8" with a leading space is not.
const Encoding* Encoding::FindEncoding(std::u16string_view name) noexcept {
  struct Alias {
    std::u16string_view name;
    const Encoding& (*get)();
  };
  // Holds functions rather than objects, so the table can be a compile-time constant and an
  // encoding is built only once its name has matched.
  static constexpr Alias aliases[] = {
      {u"utf-8", &Utf8},
      {u"utf8", &Utf8},
      {u"unicode-1-1-utf-8", &Utf8},
      {u"unicode-2-0-utf-8", &Utf8},
      {u"utf-16", &Utf16LE},
      {u"utf-16le", &Utf16LE},
      {u"utf16", &Utf16LE},
      {u"unicode", &Utf16LE},
      {u"ucs-2", &Utf16LE},
      {u"iso-10646-ucs-2", &Utf16LE},
      {u"utf-16be", &Utf16BE},
      {u"unicodefffe", &Utf16BE},
      {u"utf-32", &Utf32LE},
      {u"utf-32le", &Utf32LE},
      {u"utf32", &Utf32LE},
      {u"utf-32be", &Utf32BE},
      {u"us-ascii", &Ascii},
      {u"ascii", &Ascii},
      {u"us", &Ascii},
      {u"ansi_x3.4-1968", &Ascii},
      {u"ansi_x3.4-1986", &Ascii},
      {u"iso646-us", &Ascii},
      {u"iso-ir-6", &Ascii},
      {u"cp367", &Ascii},
      {u"ibm367", &Ascii},
      {u"csascii", &Ascii},
      {u"iso-8859-1", &Latin1},
      {u"iso8859-1", &Latin1},
      {u"iso_8859-1", &Latin1},
      {u"latin1", &Latin1},
      {u"l1", &Latin1},
      {u"cp819", &Latin1},
      {u"ibm819", &Latin1},
      {u"csisolatin1", &Latin1},
  };
  for (const Alias& alias : aliases)
    if (EqualsIgnoreAsciiCase(alias.name, name)) return &alias.get();
  return nullptr;
}

// The throwing counterpart of FindEncoding, for callers that treat an unknown name as an error.
const Encoding& Encoding::GetEncoding(std::u16string_view name) {
  if (const Encoding* encoding = FindEncoding(name)) return *encoding;
  throw ArgumentException(u"'" + std::u16string(name) + u"' is not a known encoding name.",
                          u"name");
}

// The numbers are the ones CodePage() of the matching class returns. 65001 leads to UTF-8 without
// a mark, as the name "utf-8" does.
const Encoding& Encoding::GetEncoding(int codePage) {
  switch (codePage) {
    case 65001:
      return Utf8();
    case 1200:
      return Utf16LE();
    case 1201:
      return Utf16BE();
    case 12000:
      return Utf32LE();
    case 12001:
      return Utf32BE();
    case 20127:
      return Ascii();
    case 28591:
      return Latin1();
    default:
      throw NotSupportedException(u"The code page " + ToText(codePage) + u" is not supported.");
  }
}

const Encoding* Encoding::DetectByteOrderMark(std::span<const std::uint8_t> bytes,
                                              int& preambleLength) noexcept {
  // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 LE one.
  const struct {
    std::span<const std::uint8_t> mark;
    const Encoding& (*get)();
  } marks[] = {{Utf32LEBom, &Utf32LE},
               {Utf32BEBom, &Utf32BE},
               {Utf8Bom, &Utf8WithBom},
               {Utf16LEBom, &Utf16LE},
               {Utf16BEBom, &Utf16BE}};
  // The first match wins. FF FE 41 00 fails the UTF-32 LE mark at its third byte and goes on to
  // match UTF-16 LE with a length of 2. Input shorter than a mark does not match it.
  for (const auto& m : marks) {
    if (StartsWith(bytes, m.mark)) {
      // Set on both outcomes, so the caller can skip `preambleLength` bytes without looking at the
      // result; it is 0 if no mark was found.
      preambleLength = static_cast<int>(m.mark.size());
      return &m.get();
    }
  }
  preambleLength = 0;
  return nullptr;
}

int Encoding::GetByteCount(std::u16string_view chars) const {
  return CheckedCount(CountBytes(chars), u"chars");
}

std::vector<std::uint8_t> Encoding::GetBytes(std::u16string_view chars) const {
  // Sized by an exact count, so the unchecked writes of EncodeInto fit. This path has no int
  // limit, unlike the overload that fills a span.
  std::vector<std::uint8_t> bytes(CountBytes(chars));
  bytes.resize(EncodeInto(chars, bytes.data()));
  return bytes;
}

int Encoding::GetBytes(std::u16string_view chars, std::span<std::uint8_t> bytes) const {
  // The checks must come before EncodeInto, which is given only a pointer and cannot notice the
  // end of `bytes`.
  const std::size_t needed = CountBytes(chars);
  CheckedCount(needed, u"chars");
  if (needed > bytes.size())
    throw ArgumentException(u"The byte buffer is too small for the encoded text.", u"bytes");
  return static_cast<int>(EncodeInto(chars, bytes.data()));
}

int Encoding::GetCharCount(std::span<const std::uint8_t> bytes) const {
  return CheckedCount(CountChars(bytes), u"bytes");
}

std::u16string Encoding::GetString(std::span<const std::uint8_t> bytes) const {
  // One pass into a buffer of the maximum size is faster than counting first; a
  // buffer far too large (text of mostly multi-byte characters) is given back.
  std::size_t room = 0;
  // GetMaxCharCount takes an int and throws if its bound does not fit one. Staying below half of
  // INT_MAX avoids both; longer input is counted exactly instead.
  if (bytes.size() < static_cast<std::size_t>(INT_MAX / 2))
    room = static_cast<std::size_t>(GetMaxCharCount(static_cast<int>(bytes.size())));
  else
    room = CountChars(bytes);
  // DecodeInto writes without checks, so GetMaxCharCount must be a true upper bound in each
  // encoding. A bound one too small would write past the end of `text`.
  std::u16string text(room, u'\0');
  text.resize(DecodeInto(bytes, text.data()));
  // 3000 bytes of three-byte UTF-8 characters reserve 3001 units and decode to 1000, which is
  // below half, so the surplus is released. ASCII text fills nearly the whole buffer and is not
  // copied again.
  if (text.size() < text.capacity() / 2) text.shrink_to_fit();
  return text;
}

int Encoding::GetChars(std::span<const std::uint8_t> bytes, std::span<char16_t> chars) const {
  const std::size_t needed = CountChars(bytes);
  CheckedCount(needed, u"bytes");
  if (needed > chars.size())
    throw ArgumentException(u"The character buffer is too small for the decoded text.", u"chars");
  return static_cast<int>(DecodeInto(bytes, chars.data()));
}

std::u16string Encoding::ToString() const { return std::u16string(WebName()); }

bool Encoding::Equals(const Object& other) const {
  if (this == &other) return true;
  const auto* encoding = dynamic_cast<const Encoding*>(&other);
  // Requires the same exact class on both sides, which keeps the comparison symmetric between a
  // class and one derived from it.
  if (encoding == nullptr || typeid(*encoding) != typeid(*this)) return false;
  const auto a = GetPreamble();
  const auto b = encoding->GetPreamble();
  // The mark takes part, so UTF-8 with and without one are not equal despite the shared code page.
  // The form of std::equal with both ends also copes with marks of different length.
  return CodePage() == encoding->CodePage() && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::size_t Encoding::GetHashCode() const {
  // Built only from what Equals compares, so equal encodings have equal hashes. UTF-8 gives 65001
  // * 31 = 2015031, and 2015034 with its three-byte mark.
  return static_cast<std::size_t>(CodePage()) * 31 + GetPreamble().size();
}

// ----- The concrete encodings ----------------------------------------------------------

Utf8Encoding::~Utf8Encoding() = default;
std::u16string_view Utf8Encoding::WebName() const { return u"utf-8"; }
std::u16string_view Utf8Encoding::EncodingName() const { return u"Unicode (UTF-8)"; }
int Utf8Encoding::CodePage() const { return 65001; }
bool Utf8Encoding::IsSingleByte() const { return false; }
// Only reports the mark. Encoding does not write it and decoding does not strip it: EF BB BF at
// the start of the input comes out as U+FEFF.
std::span<const std::uint8_t> Utf8Encoding::GetPreamble() const {
  return bom_ ? std::span<const std::uint8_t>(Utf8Bom) : std::span<const std::uint8_t>();
}
// A code unit takes at most three bytes, as a pair needs four for two units. The extra three cover
// a high surrogate left in an encoder by an earlier call, which may turn into a U+FFFD of its own.
int Utf8Encoding::GetMaxByteCount(int charCount) const {
  return MaxCount(charCount, 3, 3, u"charCount");
}
// No byte adds more than one unit on average, and the extra one is for a sequence already open in
// a decoder. With E2 pending, the single byte 41 gives two units, U+FFFD and "A".
int Utf8Encoding::GetMaxCharCount(int byteCount) const {
  return MaxCount(byteCount, 1, 1, u"byteCount");
}
// Each call makes a new decoder with an empty state, owned by the caller, so the shared encoding
// object stays unchanged.
std::unique_ptr<Decoder> Utf8Encoding::GetDecoder() const {
  return std::make_unique<CodecDecoder<Utf8Decode>>();
}
std::unique_ptr<Encoder> Utf8Encoding::GetEncoder() const {
  return std::make_unique<CodecEncoder<Utf8Encode>>();
}
std::size_t Utf8Encoding::CountBytes(std::u16string_view chars) const {
  return CountWhole<Utf8Encode>(chars);
}
std::size_t Utf8Encoding::EncodeInto(std::u16string_view chars, std::uint8_t* out) const {
  return EncodeWhole<Utf8Encode>(chars, out);
}
std::size_t Utf8Encoding::CountChars(std::span<const std::uint8_t> bytes) const {
  return CountWhole<Utf8Decode>(bytes);
}
std::size_t Utf8Encoding::DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const {
  return DecodeWhole<Utf8Decode>(bytes, out);
}

namespace {

// UTF-16 and UTF-32 differ per byte order only in their names, code pages, marks and
// codecs; everything else about them is one definition.
struct Utf16Form {
  template <bool BigEndian>
  using Encode = Utf16Encode<BigEndian>;
  template <bool BigEndian>
  using Decode = Utf16Decode<BigEndian>;
  // Indexed by byte order: little-endian first.
  static constexpr std::u16string_view WebNames[] = {u"utf-16", u"utf-16BE"};
  static constexpr std::u16string_view EncodingNames[] = {u"Unicode", u"Unicode (Big-Endian)"};
  static constexpr int CodePages[] = {1200, 1201};
  // The spans point to arrays with static lifetime, so GetPreamble can hand them out without a
  // copy.
  static constexpr std::span<const std::uint8_t> Marks[] = {Utf16LEBom, Utf16BEBom};
};

struct Utf32Form {
  template <bool BigEndian>
  using Encode = Utf32Encode<BigEndian>;
  template <bool BigEndian>
  using Decode = Utf32Decode<BigEndian>;
  // Keeps the order of Utf16Form, little-endian first, because the same index is used for both
  // forms.
  static constexpr std::u16string_view WebNames[] = {u"utf-32", u"utf-32BE"};
  static constexpr std::u16string_view EncodingNames[] = {u"Unicode (UTF-32)",
                                                          u"Unicode (UTF-32 Big-Endian)"};
  static constexpr int CodePages[] = {12000, 12001};
  static constexpr std::span<const std::uint8_t> Marks[] = {Utf32LEBom, Utf32BEBom};
};

// The codec work of a `Form`, in the byte order chosen at run time.
template <class Form>
struct ByteOrderCodecs {
  // Turns the run-time flag into a template argument once per object, so the conversion loop
  // itself does not choose between codec types.
  static std::unique_ptr<Decoder> NewDecoder(bool bigEndian) {
    if (bigEndian) return std::make_unique<CodecDecoder<typename Form::template Decode<true>>>();
    return std::make_unique<CodecDecoder<typename Form::template Decode<false>>>();
  }
  static std::unique_ptr<Encoder> NewEncoder(bool bigEndian) {
    if (bigEndian) return std::make_unique<CodecEncoder<typename Form::template Encode<true>>>();
    return std::make_unique<CodecEncoder<typename Form::template Encode<false>>>();
  }
  // The flag must be the same here and in EncodeInto. The total size does not depend on byte
  // order, but the bytes do.
  static std::size_t CountBytes(bool bigEndian, std::u16string_view chars) {
    return bigEndian ? CountWhole<typename Form::template Encode<true>>(chars)
                     : CountWhole<typename Form::template Encode<false>>(chars);
  }
  static std::size_t EncodeInto(bool bigEndian, std::u16string_view chars, std::uint8_t* out) {
    return bigEndian ? EncodeWhole<typename Form::template Encode<true>>(chars, out)
                     : EncodeWhole<typename Form::template Encode<false>>(chars, out);
  }
  static std::size_t CountChars(bool bigEndian, std::span<const std::uint8_t> bytes) {
    return bigEndian ? CountWhole<typename Form::template Decode<true>>(bytes)
                     : CountWhole<typename Form::template Decode<false>>(bytes);
  }
  static std::size_t DecodeInto(bool bigEndian, std::span<const std::uint8_t> bytes,
                                char16_t* out) {
    return bigEndian ? DecodeWhole<typename Form::template Decode<true>>(bytes, out)
                     : DecodeWhole<typename Form::template Decode<false>>(bytes, out);
  }
};

// A trailing partial unit decodes as one U+FFFD, so this bounds both forms.
int MaxCharsOfUnits(int byteCount) {
  if (byteCount < 0)
    throw ArgumentOutOfRangeException(u"byteCount", u"The count cannot be negative.");
  // The 2 covers what a decoder may still hold. In UTF-16 a waiting high surrogate and an odd byte
  // give two U+FFFD on a flush with no new bytes, and 0 / 2 + 2 is exactly that. In UTF-32 four
  // bytes give at most a pair, well within 4.
  return byteCount / 2 + 2;
}

}  // namespace

namespace {

// Calls `work` with the form object of a unit width.
template <typename Work>
decltype(auto) WithForm(int unitBytes, Work&& work) {
  // Any width other than 2 selects UTF-32. Both calls of `work` are operands of one conditional
  // expression, so their results need a common type.
  return unitBytes == 2 ? work(Utf16Form{}) : work(Utf32Form{});
}

}  // namespace

namespace Detail {

UnitEncoding::~UnitEncoding() = default;
std::u16string_view UnitEncoding::WebName() const {
  // `form` is passed only for its static members. Index 1 is the big-endian entry, as laid out in
  // the form tables.
  return WithForm(unitBytes_, [&](auto form) { return form.WebNames[bigEndian_ ? 1 : 0]; });
}
std::u16string_view UnitEncoding::EncodingName() const {
  return WithForm(unitBytes_, [&](auto form) { return form.EncodingNames[bigEndian_ ? 1 : 0]; });
}
int UnitEncoding::CodePage() const {
  return WithForm(unitBytes_, [&](auto form) { return form.CodePages[bigEndian_ ? 1 : 0]; });
}
bool UnitEncoding::IsSingleByte() const { return false; }
std::span<const std::uint8_t> UnitEncoding::GetPreamble() const {
  // An encoding made without a mark has an empty preamble, which also makes it unequal to its twin
  // with one.
  if (!bom_) return {};
  return WithForm(unitBytes_, [&](auto form) { return form.Marks[bigEndian_ ? 1 : 0]; });
}
int UnitEncoding::GetMaxByteCount(int charCount) const {
  // One unit width per UTF-16 code unit, plus one for a high surrogate waiting in an encoder. Ten
  // code units give at most 22 bytes in UTF-16 and 44 in UTF-32.
  return MaxCount(charCount, unitBytes_, unitBytes_, u"charCount");
}
int UnitEncoding::GetMaxCharCount(int byteCount) const { return MaxCharsOfUnits(byteCount); }
std::unique_ptr<Decoder> UnitEncoding::GetDecoder() const {
  // The form type is deduced from the unnamed parameter. NewDecoder returns the base pointer for
  // either form, which gives WithForm its common type.
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::NewDecoder(bigEndian_);
  });
}
std::unique_ptr<Encoder> UnitEncoding::GetEncoder() const {
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::NewEncoder(bigEndian_);
  });
}
std::size_t UnitEncoding::CountBytes(std::u16string_view chars) const {
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::CountBytes(bigEndian_, chars);
  });
}
// `out` must have room for what CountBytes returns for the same text; nothing here checks it.
std::size_t UnitEncoding::EncodeInto(std::u16string_view chars, std::uint8_t* out) const {
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::EncodeInto(bigEndian_, chars, out);
  });
}
std::size_t UnitEncoding::CountChars(std::span<const std::uint8_t> bytes) const {
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::CountChars(bigEndian_, bytes);
  });
}
// `out` may be sized by CountChars or by GetMaxCharCount, and the return value is what was really
// written.
std::size_t UnitEncoding::DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const {
  return WithForm(unitBytes_, [&]<class Form>(Form) {
    return ByteOrderCodecs<Form>::DecodeInto(bigEndian_, bytes, out);
  });
}

}  // namespace Detail

Utf16Encoding::~Utf16Encoding() = default;
Utf32Encoding::~Utf32Encoding() = default;

namespace {

// ASCII and ISO-8859-1 differ only in their limit, names and code pages.
template <char32_t Limit>
struct SingleByteForm {
  using Encode = SingleByteEncode<Limit>;
  using Decode = SingleByteDecode<Limit>;
};

// Calls `work` with the form object of a limit.
template <typename Work>
decltype(auto) WithLimit(char32_t limit, Work&& work) {
  // Maps the run-time limit to a codec compiled for it. Any value other than 0x80 is handled as
  // 0x100.
  return limit == 0x80 ? work(SingleByteForm<0x80>{}) : work(SingleByteForm<0x100>{});
}

}  // namespace

namespace Detail {

SingleByteEncoding::~SingleByteEncoding() = default;
std::u16string_view SingleByteEncoding::WebName() const {
  return limit_ == 0x80 ? u"us-ascii" : u"iso-8859-1";
}
std::u16string_view SingleByteEncoding::EncodingName() const {
  return limit_ == 0x80 ? u"US-ASCII" : u"Western European (ISO)";
}
int SingleByteEncoding::CodePage() const { return limit_ == 0x80 ? 20127 : 28591; }
bool SingleByteEncoding::IsSingleByte() const { return true; }
std::span<const std::uint8_t> SingleByteEncoding::GetPreamble() const { return {}; }
int SingleByteEncoding::GetMaxByteCount(int charCount) const {
  // Each scalar gives one byte. The extra one is for a high surrogate waiting in an encoder, which
  // becomes a `?` if no partner follows.
  return MaxCount(charCount, 1, 1, u"charCount");
}
int SingleByteEncoding::GetMaxCharCount(int byteCount) const {
  // Needs no extra, unlike the other encodings: the decoder keeps nothing between calls and each
  // byte gives exactly one unit.
  return MaxCount(byteCount, 1, 0, u"byteCount");
}
std::unique_ptr<Decoder> SingleByteEncoding::GetDecoder() const {
  return WithLimit(limit_, []<class Form>(Form) {
    // The conversion to the base pointer is written out because the two limits make different
    // decoder types, and WithLimit needs one result type for both.
    return std::unique_ptr<Decoder>(std::make_unique<CodecDecoder<typename Form::Decode>>());
  });
}
std::unique_ptr<Encoder> SingleByteEncoding::GetEncoder() const {
  // Converted to the base pointer for the same reason as in GetDecoder.
  return WithLimit(limit_, []<class Form>(Form) {
    return std::unique_ptr<Encoder>(std::make_unique<CodecEncoder<typename Form::Encode>>());
  });
}
std::size_t SingleByteEncoding::CountBytes(std::u16string_view chars) const {
  return WithLimit(limit_,
                   [&]<class Form>(Form) { return CountWhole<typename Form::Encode>(chars); });
}
std::size_t SingleByteEncoding::EncodeInto(std::u16string_view chars, std::uint8_t* out) const {
  return WithLimit(limit_,
                   [&]<class Form>(Form) { return EncodeWhole<typename Form::Encode>(chars, out); });
}
std::size_t SingleByteEncoding::CountChars(std::span<const std::uint8_t> bytes) const {
  return WithLimit(limit_,
                   [&]<class Form>(Form) { return CountWhole<typename Form::Decode>(bytes); });
}
// Writes one unit per input byte, so `out` needs bytes.size() units.
std::size_t SingleByteEncoding::DecodeInto(std::span<const std::uint8_t> bytes,
                                           char16_t* out) const {
  return WithLimit(limit_,
                   [&]<class Form>(Form) { return DecodeWhole<typename Form::Decode>(bytes, out); });
}

}  // namespace Detail

AsciiEncoding::~AsciiEncoding() = default;
Latin1Encoding::~Latin1Encoding() = default;

}  // namespace Calvaron::Framework::IO
