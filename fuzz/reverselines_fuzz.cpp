// Reads arbitrary bytes backwards and forwards in UTF-8, UTF-16 (both orders) and
// Latin-1 (chosen by the first byte): the reverse reader must give exactly the forward
// reader's lines, reversed, for any input, malformed or not.
#include <calvaron/io/linesequence.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Encoding* encodings[] = {&Encoding::Utf8(), &Encoding::Utf16LE(), &Encoding::Utf16BE(),
                                 &Encoding::Latin1()};
  const Encoding& encoding = *encodings[data[0] % 4];
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  auto factory = [&bytes] { return std::make_shared<MemoryStream>(bytes); };
  LineSequence forward(factory, encoding);
  ReverseLineSequence backward(factory, encoding);
  std::vector<std::u16string> expected(forward.begin(), forward.end());
  std::vector<std::u16string> got;
  try {
    got.assign(backward.begin(), backward.end());
  } catch (const NotSupportedException&) {
    return 0;  // a UTF-32 byte-order mark: that text cannot be read backwards
  }
  std::reverse(got.begin(), got.end());
  if (got != expected) std::abort();
  return 0;
}
