// The memory a document takes while it loads, counted by the test program's own
// operator new: every allocation of the library's C++ code goes through it.
#include <calvaron/config/inidocument.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<std::int64_t> heapInUse{0};
std::atomic<std::int64_t> heapPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const std::int64_t now = heapInUse.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                           static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  heapInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using namespace Calvaron::Framework;
namespace fs = std::filesystem;

// A file shaped like ordinary settings: sections of keys with values of a few words,
// some inline comments, comment lines and blank lines (about 90 bytes a line).
std::string SettingsText(int sections, std::size_t valueLength) {
  std::string text = "; generated settings\n\n";
  for (int s = 0; s < sections; ++s) {
    text += "# group " + std::to_string(s) + "\n[section_" + std::to_string(s) + "]\n";
    for (int k = 0; k < 100; ++k) {
      if (k % 10 == 0) text += "; a comment line above ten keys\n";
      text += "key_" + std::to_string(s) + "_" + std::to_string(k) + (k % 2 ? " = " : "=");
      std::string value = "value " + std::to_string(k) + " of section " + std::to_string(s) +
                          ", with some ordinary text after it";
      while (value.size() < valueLength) value += ", and more of it";
      text += value;
      if (k % 3 == 0) text += "   ; inline comment on this key";
      text += "\n";
    }
    text += "\n";
  }
  return text;
}

// The peak of the heap while `path` loads, and the heap the document then holds,
// relative to the file's size.
struct LoadMemory {
  double peak;
  double held;
};

LoadMemory MeasureLoad(const std::string& text) {
  const fs::path path =
      fs::temp_directory_path() / ("calvaron-inimemory-" + std::to_string(::getpid()) + ".ini");
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  const std::u16string path16 = FromUtf8(path.string());
  const std::int64_t before = heapInUse.load();
  heapPeak.store(before);
  LoadMemory use{};
  {
    const auto document = IniDocument::Load(path16);
    const double size = static_cast<double>(text.size());
    use.peak = static_cast<double>(heapPeak.load() - before) / size;
    use.held = static_cast<double>(heapInUse.load() - before) / size;
    EXPECT_FALSE(document->Sections().empty());
  }
  fs::remove(path);
  return use;
}

// Loading held the file's bytes and its whole text beside the elements, and every key
// line kept its key, value and comment beside its text: 9 times a file of short lines at
// the peak. Now a key line costs its text (two bytes a character) and about 200 bytes.
TEST(IniDocumentMemory, LoadTakesAFewTimesTheFile) {
  IniSettings::Reset();
  struct Case {
    std::size_t valueLength;  // lines of about 80 and of about 280 bytes
    double limit;
  };
  for (const Case c : {Case{0, 6.0}, Case{250, 4.0}}) {
    const LoadMemory use = MeasureLoad(SettingsText(100, c.valueLength));
    std::printf("values of %zu characters: peak %.2f times the file, held %.2f times\n",
                c.valueLength, use.peak, use.held);
    EXPECT_LE(use.peak, c.limit) << c.valueLength;
  }
}

}  // namespace
