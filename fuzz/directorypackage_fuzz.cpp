// Extracts arbitrary entry bytes (compressed first, so the fuzzer explores the entry
// layout rather than deflate) into a scratch directory. Extraction either succeeds or
// raises IOException (InvalidDataException included) or OverflowException, and it never
// writes beside the target directory.
#include <calvaron/io/directorypackage.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
namespace fs = std::filesystem;

const fs::path& Scratch() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "calvaron_package_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path target = Scratch() / "inside" / "target";
  MemoryStream packed;
  {
    GZipStream zip(packed, CompressionLevel::Fastest);
    zip.Write(std::span(data, size));
    zip.Close();
  }
  packed.SetPosition(0);
  try {
    DirectoryPackage::Unpack(packed, FromUtf8(target.string()));
  } catch (const IOException&) {
  } catch (const OverflowException&) {
  }
  // Only the target may have been touched.
  for (const auto& entry : fs::directory_iterator(Scratch()))
    if (entry.path().filename() != "inside") std::abort();
  if (fs::exists(Scratch() / "inside"))
    for (const auto& entry : fs::directory_iterator(Scratch() / "inside"))
      if (entry.path().filename() != "target") std::abort();
  fs::remove_all(Scratch() / "inside");
  return 0;
}
