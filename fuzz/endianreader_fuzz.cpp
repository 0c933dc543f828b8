// Drives every read of EndianDataReader, BinaryDataReader, BigEndianDataReader and
// BitReader from the input: the first byte picks the reader (and its byte order and
// encoding), then each further byte picks the next read, which takes its data from the
// rest of the input. Reads may raise only the library's documented errors.
#include <calvaron/io/binarydatareader.h>
#include <calvaron/io/endiandatareader.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

// `s` must be the stream that `r` reads from: its position decides when to stop and supplies the
// argument. Each turn consumes at least the operation byte, so the loop ends with the input or
// with an exception.
void DriveEndian(EndianDataReader& r, MemoryStream& s) {
  // 40 elements hold the largest request below: offset 2 plus a count of 36 makes 38.
  std::vector<char16_t> chars(40);
  std::vector<std::uint8_t> bytes(40);
  while (s.Position() < s.Length()) {
    const int op = r.ReadByte();
    // Taken after the operation byte was read, so it ranges from 0 to 36 and varies with the place
    // in the input; position 40 gives 3.
    const int arg = static_cast<int>(s.Position() % 37);
    switch (op % 22) {
      case 0: (void)r.ReadSByte(); break;
      case 1: (void)r.ReadBoolean(); break;
      case 2: (void)r.ReadInt16(); break;
      case 3: (void)r.ReadInt32(); break;
      case 4: (void)r.ReadInt64(); break;
      case 5: (void)r.ReadUInt16(); break;
      case 6: (void)r.ReadUInt32(); break;
      case 7: (void)r.ReadUInt64(); break;
      case 8: (void)r.ReadSingle(); break;
      case 9: (void)r.ReadDouble(); break;
      case 10: (void)r.ReadDecimal(); break;
      case 11: (void)r.Read(); break;
      case 12: {
        const int n = r.Read(std::span<char16_t>(chars), 1, arg);
        // This read may return fewer characters than asked, but never a negative count or more
        // than `arg`.
        if (n < 0 || n > arg) std::abort();
        break;
      }
      case 13: (void)r.Read(std::span<std::uint8_t>(bytes), 2, arg); break;
      case 14: {
        const auto got = r.ReadBytes(arg);
        if (got.size() > static_cast<std::size_t>(arg)) std::abort();
        break;
      }
      case 15: {
        // Unlike ReadBytes above, which may come back short, this one must give exactly `arg`
        // bytes or throw.
        const auto got = r.ReadBytesOrThrow(arg);
        if (got.size() != static_cast<std::size_t>(arg)) std::abort();
        break;
      }
      case 16: (void)r.ReadCompactInt32(); break;
      case 17: (void)r.ReadCompactInt32BigEndian(); break;
      case 18: (void)r.ReadString(); break;
      case 19: (void)r.ReadByte(); break;
      case 20: r.Seek(arg % 3, SeekOrigin::Current); break;  // forward only: no loops
      // Remainder 21 asks for 1048576 bytes, to try a request far larger than the usual input.
      default: (void)r.ReadBytes(1 << 20); break;
    }
  }
}

// `bits` and `big` are either null or the same object as `r`, seen as its derived type. With null,
// the operations special to that type do nothing beyond consuming their operation byte.
void DriveBinary(BinaryDataReader& r, BitReader* bits, BigEndianDataReader* big, MemoryStream& s) {
  while (s.Position() < s.Length()) {
    // The qualified call uses the base class's ReadByte even if the reader overrides it; operation
    // 18 makes the ordinary call.
    const int op = r.BinaryDataReader::ReadByte();
    const int arg = static_cast<int>(s.Position() % 34);
    switch (op % 24) {
      case 0: (void)r.ReadSByte(); break;
      case 1: (void)r.ReadBoolean(); break;
      case 2: (void)r.ReadInt16(); break;
      case 3: (void)r.ReadInt32(); break;
      case 4: (void)r.ReadInt64(); break;
      case 5: (void)r.ReadUInt16(); break;
      case 6: (void)r.ReadUInt32(); break;
      case 7: (void)r.ReadUInt64(); break;
      case 8: (void)r.ReadSingle(); break;
      case 9: (void)r.ReadDouble(); break;
      case 10: (void)r.ReadDecimal(); break;
      case 11: (void)r.ReadString(); break;
      case 12: (void)r.ReadBytes(arg); break;
      case 13: (void)r.ReadChar(); break;
      case 14: (void)r.ReadChars(arg); break;
      // The argument runs from 1 to 34, so an alignment of zero is never asked for.
      case 15: r.Align(arg + 1); break;
      case 16: (void)r.Remaining(); break;
      case 17: (void)r.ReadPaddedString(); break;
      case 18: (void)r.ReadByte(); break;
      case 19:
        if (bits != nullptr) {
          // The width runs from 0 to 32, as `arg` 33 wraps to 0. The flag is the top bit of the
          // operation byte: 19 and 139 both lead here, the first with false and the second with
          // true. Any result must fit in 32 signed bits.
          const std::int64_t v = bits->ReadBits(arg % 33, (op & 0x80) != 0);
          if (v < INT32_MIN || v > INT32_MAX) std::abort();
        }
        break;
      case 20:
        // Reads 0 to 4 values of 0 to 32 bits. Bit 0x40 sets the flag, so byte 20 passes false and
        // byte 68 passes true.
        if (bits != nullptr) (void)bits->ReadBitsArray(arg % 5, arg % 33, (op & 0x40) != 0);
        break;
      case 21:
        if (bits != nullptr) bits->ResetBits();
        break;
      case 22:
        if (big != nullptr) (void)big->ReadByteSum();
        break;
      default: (void)r.ReadBytes(1 << 20); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The mode byte must exist. An input of just that byte gives an empty stream, and the drive
  // loops then do not run.
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  auto stream = std::make_shared<MemoryStream>(std::span<const std::uint8_t>(data + 1, size - 1));
  // The first error ends the run for this input, and only the types listed below are accepted;
  // others escape to the fuzzer. EndOfStreamException and the rest are equally normal outcomes for
  // arbitrary bytes.
  try {
    switch (mode % 6) {
      case 0:
      case 1:
      case 2: {
        // Bit 8 picks the byte order apart from the encoding. Mode 8 gives the big-endian
        // converter with UTF-16BE, since 8 % 3 is 2; mode 12 gives the same converter with UTF-8.
        // All six pairs can be reached.
        const auto& converter = (mode & 8) != 0 ? Conversion::EndianConverter::Big()
                                                : Conversion::EndianConverter::Little();
        const Encoding& encoding = mode % 3 == 0   ? Encoding::Utf8()
                                   : mode % 3 == 1 ? Encoding::Utf16LE()
                                                   : Encoding::Utf16BE();
        EndianDataReader reader(converter, stream, encoding);
        DriveEndian(reader, *stream);
        break;
      }
      case 3: {
        BinaryDataReader reader(stream);
        DriveBinary(reader, nullptr, nullptr, *stream);
        break;
      }
      case 4: {
        BigEndianDataReader reader(stream);
        // The reader is passed twice, as the base reference and as its own type, so that
        // ReadByteSum can be called too.
        DriveBinary(reader, nullptr, &reader, *stream);
        break;
      }
      default: {
        BitReader reader(stream);
        DriveBinary(reader, &reader, nullptr, *stream);
        break;
      }
    }
  } catch (const EndOfStreamException&) {
  } catch (const IOException&) {          // over-long compact integers, negative lengths
  } catch (const FormatException&) {      // over-long text lengths of BinaryDataReader
  } catch (const OverflowException&) {    // negative lengths of EndianDataReader
  } catch (const ArgumentException&) {    // invalid decimal flags, 4-byte ReadChar
  }
  return 0;
}
