// Reads arbitrary bytes with StreamReader in an encoding chosen by the input, with and
// without byte-order-mark detection, through tiny buffers and a stream that hands out
// a few bytes per read. Line by line and all at once must give the same text, and the
// lines must be those a plain splitter finds in it.
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/textreader.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

class TrickleStream : public MemoryStream {
 public:
  TrickleStream(std::vector<std::uint8_t> bytes, std::size_t piece)
      : MemoryStream(std::move(bytes)), piece_(piece) {}

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    return MemoryStream::ReadCore(buffer.first(std::min(buffer.size(), piece_)));
  }

 private:
  std::size_t piece_;
};

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Encoding* encodings[] = {
      &Encoding::Utf8(),    &Encoding::Utf8WithBom(), &Encoding::Utf16LE(), &Encoding::Utf16BE(),
      &Encoding::Utf32LE(), &Encoding::Ascii(),       &Encoding::Latin1()};
  const Encoding& encoding = *encodings[data[0] % std::size(encodings)];
  const bool detect = (data[0] & 0x80) != 0;
  const int bufferSize = 1 + data[1] % 16;
  const std::size_t piece = 1 + (data[1] >> 4);
  const std::vector<std::uint8_t> bytes(data + 2, data + size);

  StreamReader whole(std::make_shared<MemoryStream>(bytes), encoding, detect);
  const std::u16string text = whole.ReadToEnd();

  StreamReader lines(std::make_shared<TrickleStream>(bytes, piece), encoding, detect, bufferSize);
  std::vector<std::u16string> read;
  while (std::optional<std::u16string> line = lines.ReadLine()) read.push_back(std::move(*line));
  if (!lines.EndOfStream() || read != SplitLines(text)) std::abort();
  if (&lines.CurrentEncoding() != &whole.CurrentEncoding()) std::abort();

  StringReader strings(text);
  std::vector<std::u16string> fromString;
  while (auto line = strings.ReadLine()) fromString.push_back(std::move(*line));
  if (fromString != read) std::abort();
  return 0;
}
