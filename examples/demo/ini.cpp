// Section: an INI file edited in place; every line the program did not touch stays.
#include <calvaron/config.h>
#include <calvaron/platform/text.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sections.h"

namespace CalvaronDemo {

// Writes a sample INI file under the system's temporary directory, edits it through IniDocument
// and prints the difference as a line diff. ReadLines takes one snapshot before the edit and one
// after the save, and PrintDiff compares the two. The document is saved over the path it was
// loaded from, so the first snapshot has to be taken before Save.
void IniFiles();

namespace {

// Line ends are stripped by getline; a file that cannot be opened yields an empty vector rather
// than an error.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Prints a line diff ("-" removed, "+" added) from the longest common subsequence.
void PrintDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = a.size(), m = b.size();
  // common[i][j] is the length of the longest common subsequence of a from i on and b from j on.
  // The extra row and column stay 0 and serve as the base case.
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  // Runs backwards because each cell reads its neighbours at i + 1 and j + 1.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                  : std::max(common[i + 1][j], common[i][j + 1]);
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    // On a tie the removal goes first, so a changed line prints as "-" old, then "+" new. Testing
    // j == m before the table lookup keeps common[i][j + 1] inside the row.
    if (i < n && j < m && a[i] == b[j]) {
      ++i;
      ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      std::cout << "  - " << a[i++] << '\n';
    } else {
      std::cout << "  + " << b[j++] << '\n';
    }
  }
}

}  // namespace

void IniFiles() {
  using namespace Calvaron::Framework;
  namespace fs = std::filesystem;
  std::cout << "\n== INI files edited in place ==\n";
  const fs::path directory = fs::temp_directory_path() / "calvaron-demo-ini";
  fs::create_directories(directory);
  const fs::path path = directory / "editor.ini";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReadLines opens it.
  std::ofstream(path) << "; Settings of the editor.\n"
                         ";   Lines starting with a semicolon are comments.\n"
                         "\n"
                         "[Window]\n"
                         "  width   = 800     ; pixels\n"
                         "  height  = 600\n"
                         "\n"
                         "[Files]\n"
                         "\trecent = notes.txt\n";
  const auto before = ReadLines(path);

  auto ini = IniDocument::Load(FromUtf8(path.string()));
  auto window = ini->FindSection(u"Window");
  std::cout << "width was " << ToUtf8(window->GetValue(u"width", u"?")) << '\n';
  window->SetValue(u"width", u"1024");      // keeps the spacing and the comment
  window->SetValue(u"maximized", u"true");  // added in the layout of its neighbours
  ini->Save(FromUtf8(path.string()));

  std::cout << "diff of " << path.filename().string() << ":\n";
  PrintDiff(before, ReadLines(path));
  // With an error code passed in, a failed clean-up is ignored instead of thrown.
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

}  // namespace CalvaronDemo
