// Decodes arbitrary bytes with every encoding, whole and in pieces of varying size
// through a stateful decoder, and encodes arbitrary code units the same way: the
// pieces must give what the whole gives, the counts must match the output, and the
// UTF-8 decoder must agree with FromUtf8.
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Piece sizes taken from the input itself, so the fuzzer steers the split points.
std::size_t PieceSize(std::span<const std::uint8_t> data, std::size_t index) {
  return data.empty() ? 1 : 1 + data[index % data.size()] % 9;
}

void DecodeChecks(const Encoding& encoding, std::span<const std::uint8_t> data) {
  const std::u16string whole = encoding.GetString(data);
  Check(encoding.GetCharCount(data) == static_cast<int>(whole.size()));
  Check(static_cast<int>(whole.size()) <= encoding.GetMaxCharCount(static_cast<int>(data.size())));

  // GetChars in pieces.
  auto decoder = encoding.GetDecoder();
  std::u16string pieces;
  std::size_t i = 0, step = 0;
  while (true) {
    const std::size_t n = std::min(PieceSize(data, step++), data.size() - i);
    const auto part = data.subspan(i, n);
    i += n;
    const bool last = i == data.size();
    std::u16string chars(static_cast<std::size_t>(decoder->GetCharCount(part, last)), u'\0');
    Check(static_cast<int>(chars.size()) <= encoding.GetMaxCharCount(static_cast<int>(n)));
    Check(decoder->GetChars(part, chars, last) == static_cast<int>(chars.size()));
    pieces += chars;
    if (last) break;
  }
  Check(pieces == whole);

  // Convert into a destination of one to three characters.
  decoder->Reset();
  std::u16string converted;
  std::span<const std::uint8_t> rest = data;
  char16_t out[3];
  for (std::size_t round = 0;; ++round) {
    const std::size_t room = 1 + round % 3;
    const ConvertResult r = decoder->Convert(rest, std::span(out, room), true);
    converted.append(out, static_cast<std::size_t>(r.CharsUsed));
    rest = rest.subspan(static_cast<std::size_t>(r.BytesUsed));
    if (r.Completed) break;
    Check(r.CharsUsed > 0 || r.BytesUsed > 0 || room < 2);
  }
  Check(rest.empty());
  Check(converted == whole);

  // What a Unicode decoder gives is well formed, so it survives a round trip.
  if (!encoding.IsSingleByte()) Check(encoding.GetString(encoding.GetBytes(whole)) == whole);
}

void EncodeChecks(const Encoding& encoding, std::u16string_view units) {
  const std::vector<std::uint8_t> whole = encoding.GetBytes(units);
  Check(encoding.GetByteCount(units) == static_cast<int>(whole.size()));
  Check(static_cast<int>(whole.size()) <= encoding.GetMaxByteCount(static_cast<int>(units.size())));
  auto encoder = encoding.GetEncoder();
  std::vector<std::uint8_t> pieces;
  std::size_t i = 0, step = 0;
  while (true) {
    const std::size_t n = std::min<std::size_t>(1 + step++ % 4, units.size() - i);
    const auto part = units.substr(i, n);
    i += n;
    const bool last = i == units.size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(encoder->GetByteCount(part, last)));
    Check(encoder->GetBytes(part, bytes, last) == static_cast<int>(bytes.size()));
    pieces.insert(pieces.end(), bytes.begin(), bytes.end());
    if (last) break;
  }
  Check(pieces == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Encoding* encodings[] = {&Encoding::Utf8(),    &Encoding::Utf16LE(), &Encoding::Utf16BE(),
                                 &Encoding::Utf32LE(), &Encoding::Utf32BE(), &Encoding::Ascii(),
                                 &Encoding::Latin1()};
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  for (const Encoding* encoding : encodings) {
    DecodeChecks(*encoding, bytes);
    EncodeChecks(*encoding, units);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(Encoding::Utf8().GetString(bytes) == FromUtf8(text));
  const std::vector<std::uint8_t> utf8 = Encoding::Utf8().GetBytes(units);
  Check(std::string(utf8.begin(), utf8.end()) == ToUtf8(units));
  return 0;
}
