// Decompresses arbitrary bytes: the decompressor either yields data or raises
// IOException, never anything else, and a read never returns more than was asked for.
// The input is also compressed and decompressed again, which must give it back.
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/memorystream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

// Enough to cover every path; a small input may expand enormously, and reading all of
// it would only measure time.
constexpr std::size_t OutputLimit = 1 << 22;

std::vector<std::uint8_t> Decompress(const std::vector<std::uint8_t>& input, std::size_t piece) {
  MemoryStream source(input);
  GZipStream zip(source, CompressionMode::Decompress);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(piece);
  while (out.size() < OutputLimit) {
    const int n = zip.Read(buffer);
    if (n < 0 || static_cast<std::size_t>(n) > piece) std::abort();
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  try {
    Decompress(input, size > 0 ? 1 + data[0] % 64 : 1);
  } catch (const IOException&) {  // corrupt or truncated data is reported, nothing else
  }

  auto packed = std::make_shared<MemoryStream>();
  {
    GZipStream zip(packed, size % 2 != 0 ? CompressionLevel::Fastest : CompressionLevel::Optimal,
                   true);
    zip.Write(input);
    if (size > 3) zip.Flush();
    zip.Close();
  }
  if (Decompress(packed->ToArray(), 4096) != input) std::abort();
  return 0;
}
