// calvaron-ini: reads and edits one value of an INI file in place; every other line of
// the file stays exactly as it was.
//
//   calvaron-ini get FILE SECTION [KEY]        prints the value (or the whole section)
//   calvaron-ini set FILE SECTION KEY VALUE    sets the value, adding section or key
//   calvaron-ini delete FILE SECTION [KEY]     deletes the key, or the whole section
//
// Exit status: 0 done, 1 section or key not found, 2 wrong use, 3 an error.
#include <calvaron/config.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Calvaron::Framework;

int Usage() {
  std::fputs(
      "usage: calvaron-ini get FILE SECTION [KEY]\n"
      "       calvaron-ini set FILE SECTION KEY VALUE\n"
      "       calvaron-ini delete FILE SECTION [KEY]\n",
      stderr);
  return 2;
}

int NotFound(const std::string& what) {
  std::fprintf(stderr, "calvaron-ini: %s not found\n", what.c_str());
  return 1;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage();
  const std::string& command = args[0];
  const std::u16string file = FromUtf8(args[1]);
  const std::u16string sectionName = FromUtf8(args[2]);
  const bool changes = command == "set" || command == "delete";
  if (command == "set" ? args.size() != 5 : (args.size() > 4 || (!changes && command != "get")))
    return Usage();

  // Only `set` may create the file; reading or deleting from a missing file is an error.
  if (command != "set" && !IO::File::Exists(file)) return NotFound("file " + args[1]);
  auto document = IniDocument::Load(file);

  if (command == "set") {
    (*document)[sectionName]->SetValue(FromUtf8(args[3]), FromUtf8(args[4]));
    document->Save(file);
    return 0;
  }
  auto section = document->FindSection(sectionName);
  if (!section) return NotFound("section [" + args[2] + "]");

  if (command == "get") {
    if (args.size() == 4) {
      const auto value = section->GetValue(FromUtf8(args[3]));
      if (!value) return NotFound("key " + args[3]);
      std::printf("%s\n", ToUtf8(*value).c_str());
    } else {
      for (const auto& element : section->Elements())
        if (element->Kind() == IniElementKind::KeyValue) {
          const auto& key = static_cast<const IniKeyValue&>(*element);
          std::printf("%s=%s\n", ToUtf8(key.Key()).c_str(), ToUtf8(key.Value()).c_str());
        }
    }
    return 0;
  }
  if (args.size() == 4) {
    if (!section->DeleteKey(FromUtf8(args[3]))) return NotFound("key " + args[3]);
  } else {
    document->DeleteSection(sectionName);
  }
  document->Save(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "calvaron-ini: %s\n", error.what());
    return 3;
  }
}
