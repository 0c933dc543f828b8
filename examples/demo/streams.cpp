// Section: streams: progress reported over a copy, a file read backwards, a folder packed
// and unpacked.
#include <calvaron/io.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;

void Streams() {
  std::cout << "\n== Streams ==\n";
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("calvaron_demo_streams_" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "site" / "css");

  // Progress over a copy: 1 MiB through blocks of 256 KiB, reported as percentages.
  MemoryStream source(std::vector<std::uint8_t>(1 << 20, 0x5A));
  PercentProgressStream progress(source);
  progress.PercentChanged.Subscribe([](Object*, int& percent) { std::cout << percent << "% "; });
  MemoryStream copy;
  std::cout << "copying 1 MiB: ";
  StreamTransfer::CopyTo(progress, copy, false, 256 * 1024);
  std::cout << "-> " << copy.Length() << " bytes\n";

  // A log read backwards: only the blocks at the end are read to find the last lines.
  const std::u16string log = FromUtf8((scratch / "app.log").string());
  {
    StreamWriter writer(log);
    for (int i = 1; i <= 5000; ++i) writer.WriteLine(u"line " + ToText(i) + (i % 1000 == 0 ? u" ERROR" : u""));
  }
  int shown = 0;
  std::cout << "last errors, newest first:";
  for (const std::u16string& line : ReverseLineSequence(log)) {
    if (line.ends_with(u"ERROR")) {
      std::cout << " [" << ToUtf8(line) << "]";
      if (++shown == 2) break;  // the rest of the file is never read
    }
  }
  std::cout << '\n';

  // A folder packed into one package and unpacked elsewhere.
  File::WriteAllText(FromUtf8((scratch / "site" / "index.html").string()), u"<h1>Hello</h1>");
  File::WriteAllText(FromUtf8((scratch / "site" / "css" / "main.css").string()), u"h1 { color: teal }");
  const std::u16string package = FromUtf8((scratch / "site.pkg").string());
  DirectoryPackage::Pack(FromUtf8((scratch / "site").string()), package,
                         [](std::u16string_view name) { std::cout << "packed   " << ToUtf8(name) << '\n'; });
  std::cout << "package: " << fs::file_size(scratch / "site.pkg") << " bytes\n";
  DirectoryPackage::Unpack(package, FromUtf8((scratch / "restored").string()),
                           [](std::u16string_view name) { std::cout << "restored " << ToUtf8(name) << '\n'; });
  std::cout << "restored index.html: "
            << ToUtf8(File::ReadAllText(FromUtf8((scratch / "restored" / "index.html").string()))) << '\n';
  fs::remove_all(scratch);
}

}  // namespace CalvaronDemo
