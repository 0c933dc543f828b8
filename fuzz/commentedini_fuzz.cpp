// Reads arbitrary bytes as a commented INI file. Whatever is read and can be saved must
// read back as the same maps, so saving a second time gives the same text.
#include <calvaron/config/commentedinifile.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Calvaron::Framework;

namespace {

std::vector<std::uint8_t> Saved(const CommentedIniFile& ini) {
  IO::MemoryStream stream;
  ini.Save(stream);
  return stream.ToArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IO::MemoryStream input(std::vector<std::uint8_t>(data, data + size));
  const CommentedIniFile ini(input);
  std::vector<std::uint8_t> first;
  try {
    first = Saved(ini);
  } catch (const ArgumentException&) {
    return 0;  // a name the format cannot write back (a first section named with '=')
  }
  IO::MemoryStream again(first);
  const CommentedIniFile back(again);
  if (!(back.Sections() == ini.Sections()) || Saved(back) != first) std::abort();
  return 0;
}
