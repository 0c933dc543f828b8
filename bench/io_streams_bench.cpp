// Streams: StreamReader line reading of a 256 MiB file against std::getline; reading the
// same file backwards with ReverseLineSequence against GNU tac; DirectoryPackage packing
// and unpacking a header tree (the Boost headers when installed, otherwise the C++
// standard library's) against `tar czf`/`tar xzf` and libarchive; and StreamTransfer's
// CopyTo at its default 256-byte buffer against an 80 KiB buffer. The summary prints
// each ratio (wall time; lower is faster for Calvaron).
//
// CALVARON_BENCH_LINES_MIB sets the size of the line file (default 256),
// CALVARON_BENCH_TREE the directory to pack. libarchive is optional: bench/CMakeLists.txt
// links it when found and defines CALVARON_BENCH_WITH_LIBARCHIVE.
#include <calvaron/io.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_BENCH_WITH_LIBARCHIVE) && __has_include(<archive.h>)
#include <archive.h>
#include <archive_entry.h>
// Set only when the build asks for libarchive and its header is found; otherwise the name stays
// undefined, which #if reads as 0, and the libarchive runs drop out.
#define CALVARON_BENCH_LIBARCHIVE 1
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunProgram passes it on so that tar and tac
// inherit this process's environment.
extern char** environ;

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
namespace fs = std::filesystem;

// Made on the first call and reused after it. The process id in the name keeps two simultaneous
// runs apart, and main removes the whole directory at the end.
const fs::path& Scratch() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("calvaron_streams_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return path;
}

std::u16string U(const fs::path& path) { return FromUtf8(path.string()); }

// The line file: lines of 20 to 100 characters, some with non-ASCII text.
const fs::path& LineFile() {
  static const fs::path path = [] {
    const char* mib = std::getenv("CALVARON_BENCH_LINES_MIB");
    // The cast binds before the shift, so the MiB count becomes bytes in size_t, not int: 256 <<
    // 20 is 268,435,456. Text that is not a number gives 0 and so an empty file.
    const std::size_t size = static_cast<std::size_t>(mib != nullptr ? std::atoi(mib) : 256) << 20;
    const fs::path p = Scratch() / "lines.txt";
    std::ofstream out(p, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    // The size is tested before each line, so the file ends with a whole line and exceeds the
    // target by less than one line.
    for (unsigned i = 0; written < size; ++i) {
      // Lengths run from 20 to 99. As 37 and 80 share no factor, all 80 lengths occur before the
      // pattern repeats; i = 3 gives 111 % 80 = 31, so 51 times 'd'.
      line.assign(20 + i * 37 % 80, static_cast<char>('a' + i % 26));
      // Adds two characters of two and three UTF-8 bytes, so a reader cannot get through the file
      // on ASCII alone.
      if (i % 7 == 0) line += "\xc3\xa9\xe2\x82\xac";
      line += '\n';
      out << line;
      written += line.size();
    }
    // Returning destroys the stream, which flushes and closes the file before any caller sees the
    // path.
    return p;
  }();
  return path;
}

// The first match wins: the environment variable, the Boost headers, the first directory listed
// under /usr/include/c++, then /usr/include. The choice is kept, so every packer gets the same
// tree.
const fs::path& Tree() {
  static const fs::path path = [] {
    if (const char* tree = std::getenv("CALVARON_BENCH_TREE")) return fs::path(tree);
    if (fs::is_directory("/usr/include/boost")) return fs::path("/usr/include/boost");
    for (const auto& entry : fs::directory_iterator("/usr/include/c++"))
      if (entry.is_directory()) return entry.path();
    return fs::path("/usr/include");
  }();
  return path;
}

// Runs a program with an argument vector (no shell), its output sent to /dev/null.
void RunProgram(std::vector<std::string> args, benchmark::State& state) {
  // The pointers refer to the strings in args, which is taken by value and stays unchanged until
  // the child has ended. The list must finish with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected, so a tool's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // posix_spawnp returns its error instead of setting errno, and waitpid runs only if a child was
  // started. Waiting here puts the tool's whole run, process start included, into the measured
  // wall time.
  if (error != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError(("cannot run " + args[0]).c_str());
}

void LinesCalvaron(benchmark::State& state) {
  // Asking for the path here creates the line file, if need be, before timing begins.
  const std::u16string path = U(LineFile());
  for (auto _ : state) {
    StreamReader reader(path);
    std::size_t count = 0;
    while (auto line = reader.ReadLine()) count += line->size();
    benchmark::DoNotOptimize(count);
  }
  // The rate is based on bytes in the file, not on the UTF-16 units counted above, so it compares
  // directly with the getline run.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(LineFile())));
}

void LinesGetline(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(LineFile(), std::ios::binary);
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) count += line.size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(LineFile())));
}

void ReverseCalvaron(benchmark::State& state) {
  const ReverseLineSequence lines(U(LineFile()));
  for (auto _ : state) {
    std::size_t count = 0;
    for (const std::u16string& line : lines) count += line.size();
    benchmark::DoNotOptimize(count);
  }
}

void ReverseTac(benchmark::State& state) {
  for (auto _ : state) RunProgram({"tac", LineFile().string()}, state);
}

void PackCalvaron(benchmark::State& state) {
  for (auto _ : state) DirectoryPackage::Pack(U(Tree()), U(Scratch() / "tree.pkg"));
}

void PackTar(benchmark::State& state) {
  for (auto _ : state)
    RunProgram({"tar", "czf", (Scratch() / "tree.tar.gz").string(), "-C", Tree().string(), "."}, state);
}

void UnpackCalvaron(benchmark::State& state) {
  // Packs its own input before the timed loop, so this benchmark also works when a filter leaves
  // the packing one out.
  DirectoryPackage::Pack(U(Tree()), U(Scratch() / "tree.pkg"));
  for (auto _ : state) {
    // Deleting the previous output is not part of unpacking, so the clock stops for it.
    state.PauseTiming();
    fs::remove_all(Scratch() / "out-calvaron");
    state.ResumeTiming();
    DirectoryPackage::Unpack(U(Scratch() / "tree.pkg"), U(Scratch() / "out-calvaron"));
  }
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Scratch() / "out-calvaron"))
    files += entry.is_regular_file() ? 1 : 0;
  state.counters["files"] = static_cast<double>(files);
}

void UnpackTar(benchmark::State& state) {
  RunProgram({"tar", "czf", (Scratch() / "tree.tar.gz").string(), "-C", Tree().string(), "."}, state);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Scratch() / "out-tar");
    // tar's -C needs an existing directory, so it is made while the clock is stopped.
    fs::create_directories(Scratch() / "out-tar");
    state.ResumeTiming();
    RunProgram({"tar", "xzf", (Scratch() / "tree.tar.gz").string(), "-C", (Scratch() / "out-tar").string()},
               state);
  }
}

#if CALVARON_BENCH_LIBARCHIVE
void PackLibarchive(benchmark::State& state) {
  // Shared by all files and iterations, so its allocation is not timed.
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    archive_write_open_filename(out, (Scratch() / "tree.lib.tar.gz").c_str());
    for (const auto& file : fs::recursive_directory_iterator(Tree())) {
      // is_regular_file follows links, so symbolic links need their own test to be left out.
      if (!file.is_regular_file() || file.is_symlink()) continue;
      archive_entry* entry = archive_entry_new();
      // Names are stored relative to the tree, so /usr/include/boost/any.hpp becomes any.hpp and
      // can be unpacked under another directory.
      archive_entry_set_pathname(entry, file.path().lexically_relative(Tree()).c_str());
      // A tar header precedes its data and holds the length, so the size has to be set before the
      // header is written.
      archive_entry_set_size(entry, static_cast<la_int64_t>(file.file_size()));
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_write_header(out, entry);
      std::ifstream in(file.path(), std::ios::binary);
      // The last read of a file usually comes up short and fails, yet still delivers bytes; gcount
      // catches them. A file of 100 KiB gives 64 KiB, then 36 KiB with a failed read, then 0,
      // which ends the loop.
      while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        archive_write_data(out, buffer.data(), static_cast<std::size_t>(in.gcount()));
      archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
  }
}

// Unlike the other two unpackers this one does not make its input: it reads the archive
// PackLibarchive leaves in the scratch directory, so that benchmark has to be registered, and run,
// earlier.
void UnpackLibarchive(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!fs::exists(Scratch() / "tree.lib.tar.gz")) {
      state.SkipWithError("run Pack/Libarchive first");
      break;
    }
    fs::remove_all(Scratch() / "out-lib");
    fs::create_directories(Scratch() / "out-lib");
    state.ResumeTiming();
    archive* in = archive_read_new();
    archive_read_support_filter_gzip(in);
    archive_read_support_format_tar(in);
    archive* disk = archive_write_disk_new();
    // The target paths are made absolute below, so only the other two guards apply.
    archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_read_open_filename(in, (Scratch() / "tree.lib.tar.gz").c_str(), 64 * 1024);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
      // The disk writer would resolve a relative name against the working directory, so each one
      // is placed under out-lib first.
      const std::string target = (Scratch() / "out-lib" / archive_entry_pathname(entry)).string();
      archive_entry_set_pathname(entry, target.c_str());
      if (archive_write_header(disk, entry) != ARCHIVE_OK) {
        state.SkipWithError(archive_error_string(disk));
        break;
      }
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      // The block belongs to the reader and is valid only until the next read, so it is written at
      // once; the offset says where in the file it goes.
      while (archive_read_data_block(in, &block, &size, &offset) == ARCHIVE_OK)
        archive_write_data_block(disk, block, size, offset);
      archive_write_finish_entry(disk);
    }
    archive_read_free(in);
    archive_write_free(disk);
  }
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Scratch() / "out-lib"))
    files += entry.is_regular_file() ? 1 : 0;
  state.counters["files"] = static_cast<double>(files);
}
#endif

// Both registered runs copy the same 64 MiB and differ only in bufferSize. That takes at least
// 262,144 rounds with 256 bytes, but 820 with 80 KiB.
void CopyAt(benchmark::State& state, int bufferSize) {
  MemoryStream source(std::vector<std::uint8_t>(64 << 20, 0x42));
  MemoryStream target(64 << 20);
  for (auto _ : state) {
    // Without rewinding, the second iteration would start where the first one left both streams.
    source.SetPosition(0);
    target.SetPosition(0);
    StreamTransfer::CopyTo(source, target, false, bufferSize);
  }
  state.SetBytesProcessed(state.iterations() * source.Length());
}

// Keeps one wall time per benchmark name while the runs are reported; Summary reads them
// afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as a standard deviation are not times of a run, and a failed run, say for
      // a tool that is not installed, must not produce a ratio.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();  // without "/iterations:3/real_time"
      // find returns npos for an absent suffix, so min picks whichever comes first, and with
      // neither the whole name stays. "Lines/Std/getline/iterations:3/real_time" becomes
      // "Lines/Std/getline".
      name = name.substr(0, std::min(name.find("/iterations:"), name.find("/real_time")));
      times_[name] = run.GetAdjustedRealTime();
    }
    // The base class prints the usual table; without this call only the summary would appear.
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\nRatio of Calvaron's time to the peer's (lower is faster; the aim is below 2):\n");
    // These must match the names in Register exactly. A pair with either side absent is passed
    // over without a message. The last pair compares Calvaron with itself at two buffer sizes.
    const char* pairs[][2] = {
        {"Lines/Calvaron/StreamReader", "Lines/Std/getline"},
        {"Reverse/Calvaron/ReverseLineSequence", "Reverse/Gnu/tac"},
        {"Pack/Calvaron/DirectoryPackage", "Pack/Tar/czf"},
        {"Pack/Calvaron/DirectoryPackage", "Pack/Libarchive"},
        {"Unpack/Calvaron/DirectoryPackage", "Unpack/Tar/xzf"},
        {"Unpack/Calvaron/DirectoryPackage", "Unpack/Libarchive"},
        {"Copy/StreamTransfer/Default256", "Copy/StreamTransfer/Buffer80K"},
    };
    for (const auto& [ours, peer] : pairs) {
      const auto a = times_.find(ours);
      const auto b = times_.find(peer);
      if (a != times_.end() && b != times_.end())
        std::printf("  %-38s / %-30s %.2f\n", ours, peer, a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

// Wall time is used throughout because the work of tar and tac happens in child processes, which
// this process's CPU time does not include. The long runs are fixed at three iterations; the
// copies leave the count to the library.
void Register() {
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Lines/Calvaron/StreamReader", LinesCalvaron)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Lines/Std/getline", LinesGetline)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Reverse/Calvaron/ReverseLineSequence", ReverseCalvaron)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Reverse/Gnu/tac", ReverseTac)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Pack/Calvaron/DirectoryPackage", PackCalvaron)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Pack/Tar/czf", PackTar)->UseRealTime()->Unit(ms)->Iterations(3);
#if CALVARON_BENCH_LIBARCHIVE
  benchmark::RegisterBenchmark("Pack/Libarchive", PackLibarchive)->UseRealTime()->Unit(ms)->Iterations(3);
#endif
  benchmark::RegisterBenchmark("Unpack/Calvaron/DirectoryPackage", UnpackCalvaron)->UseRealTime()->Unit(ms)->Iterations(3);
  benchmark::RegisterBenchmark("Unpack/Tar/xzf", UnpackTar)->UseRealTime()->Unit(ms)->Iterations(3);
#if CALVARON_BENCH_LIBARCHIVE
  benchmark::RegisterBenchmark("Unpack/Libarchive", UnpackLibarchive)->UseRealTime()->Unit(ms)->Iterations(3);
#endif
  benchmark::RegisterBenchmark("Copy/StreamTransfer/Default256", CopyAt, StreamTransfer::DefaultBufferSize)->UseRealTime()->Unit(ms);
  benchmark::RegisterBenchmark("Copy/StreamTransfer/Buffer80K", CopyAt, 80 * 1024)->UseRealTime()->Unit(ms);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  // With an error code, remove_all reports a failed cleanup instead of throwing, so it cannot
  // spoil a finished run.
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
  return 0;
}
