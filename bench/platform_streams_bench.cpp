// Streams against what a program would write with zlib and the standard library:
// GZipStream over a FileStream against zlib's own gzwrite/gzread on the same file, both
// at the default level (6), fed and drained in blocks of 64 KiB; and StreamReader's
// ReadLine against std::getline on a std::ifstream over the same text file. Both sides
// work on files in the temporary directory, so both pay the same system calls.
// StreamReader decodes UTF-8 into UTF-16 texts, std::getline hands out the bytes as they
// are: that decoding is part of what the library does and stays in its figure.
//
// zlib is optional for the peer: bench/CMakeLists.txt links it when found and defines
// CALVARON_BENCH_WITH_ZLIB; without it the zlib runs are left out.
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_BENCH_WITH_ZLIB)
#include <zlib.h>
#endif

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

constexpr std::size_t Block = 64 * 1024;
constexpr int Lines = 200'000;

// A directory of this process's own, removed at exit.
const std::filesystem::path& Directory() {
  static const struct Holder {
    Holder()
        : path(std::filesystem::temp_directory_path() /
               ("calvaron_streams_bench_" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Holder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  } holder;
  return holder.path;
}

std::u16string Path16(const std::filesystem::path& path) { return FromUtf8(path.string()); }

// About 9 MB of log-like text: compressible, but not trivially so.
const std::string& Text() {
  static const std::string text = [] {
    std::string result;
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < Lines; ++i) {
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      result += "2024-03-10 12:00:" + std::to_string(i % 60) + " worker " +
                std::to_string(x % 97) + " finished item " + std::to_string(x % 100'003) +
                " in " + std::to_string(x % 9'999) + " us\n";
    }
    return result;
  }();
  return text;
}

std::span<const std::uint8_t> TextBytes() {
  const std::string& text = Text();
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void WriteLibraryGzip(const std::filesystem::path& path) {
  auto file = std::make_shared<FileStream>(Path16(path), FileMode::Create, FileAccess::Write);
  GZipStream zip(file, CompressionMode::Compress);
  const auto bytes = TextBytes();
  for (std::size_t at = 0; at < bytes.size(); at += Block) {
    zip.Write(bytes.subspan(at, std::min(Block, bytes.size() - at)));
  }
  zip.Close();
}

const std::filesystem::path& GzipFile() {
  static const std::filesystem::path path = [] {
    auto result = Directory() / "input.gz";
    WriteLibraryGzip(result);
    return result;
  }();
  return path;
}

const std::filesystem::path& TextFile() {
  static const std::filesystem::path path = [] {
    auto result = Directory() / "input.txt";
    std::ofstream(result, std::ios::binary) << Text();
    return result;
  }();
  return path;
}

void GZipStreamWrite(benchmark::State& state) {
  const auto path = Directory() / "library.gz";
  for (auto _ : state) WriteLibraryGzip(path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}
BENCHMARK(GZipStreamWrite)->Unit(benchmark::kMillisecond);

void GZipStreamRead(benchmark::State& state) {
  const std::u16string path = Path16(GzipFile());
  std::vector<std::uint8_t> buffer(Block);
  for (auto _ : state) {
    auto file = std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read);
    GZipStream zip(file, CompressionMode::Decompress);
    std::int64_t total = 0;
    while (const int n = zip.Read(buffer)) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}
BENCHMARK(GZipStreamRead)->Unit(benchmark::kMillisecond);

#if defined(CALVARON_BENCH_WITH_ZLIB)
void ZlibGzwrite(benchmark::State& state) {
  const std::string path = (Directory() / "zlib.gz").string();
  const auto bytes = TextBytes();
  for (auto _ : state) {
    gzFile file = gzopen(path.c_str(), "wb6");
    if (file == nullptr) {
      state.SkipWithError("gzopen failed");
      return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += Block) {
      const auto size = static_cast<unsigned>(std::min(Block, bytes.size() - at));
      if (gzwrite(file, bytes.data() + at, size) != static_cast<int>(size)) {
        state.SkipWithError("gzwrite failed");
      }
    }
    gzclose(file);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}
BENCHMARK(ZlibGzwrite)->Unit(benchmark::kMillisecond);

void ZlibGzread(benchmark::State& state) {
  const std::string path = GzipFile().string();
  std::vector<std::uint8_t> buffer(Block);
  for (auto _ : state) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
      state.SkipWithError("gzopen failed");
      return;
    }
    std::int64_t total = 0;
    int n = 0;
    while ((n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) total += n;
    gzclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}
BENCHMARK(ZlibGzread)->Unit(benchmark::kMillisecond);
#endif

// Runs `readAll` (which reads the text file line by line and returns the lines and
// characters it saw) once per iteration.
template <class ReadAll>
void LineRun(benchmark::State& state, ReadAll readAll, const char* label) {
  for (auto _ : state) {
    const auto [lines, characters] = readAll();
    benchmark::DoNotOptimize(characters);
    if (lines != Lines) state.SkipWithError("wrong line count");
  }
  state.SetItemsProcessed(state.iterations() * Lines);
  state.SetLabel(label);
}

void StreamReaderReadLine(benchmark::State& state) {
  const std::u16string path = Path16(TextFile());
  LineRun(state, [&] {
    StreamReader reader(path);
    std::pair<int, std::size_t> seen{0, 0};
    while (auto line = reader.ReadLine()) {
      ++seen.first;
      seen.second += line->size();
    }
    return seen;
  }, "UTF-8 decoded into UTF-16");
}
BENCHMARK(StreamReaderReadLine)->Unit(benchmark::kMillisecond);

void StdGetline(benchmark::State& state) {
  const std::filesystem::path path = TextFile();
  LineRun(state, [&] {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::pair<int, std::size_t> seen{0, 0};
    while (std::getline(in, line)) {
      ++seen.first;
      seen.second += line.size();
    }
    return seen;
  }, "bytes as they are");
}
BENCHMARK(StdGetline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
