// A second program for the plug-in tests: it reads a stored type reference (identifier
// and module name, one per line, UTF-8) and a plug-in directory from its arguments,
// re-creates the object and prints what it describes. Exit code 0 on success.
#include <calvaron/platform/text.h>
#include <calvaron/reflection/typeloader.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shape.h"

int main(int argc, char** argv) {
  using namespace Calvaron::Framework;
  if (argc != 3) return 2;
  try {
    std::ifstream file(argv[1]);
    std::string id;
    std::string module;
    if (!std::getline(file, id) || !std::getline(file, module)) return 3;
    Module::SetPlugInDirectories({FromUtf8(argv[2])});
    const Reflection::TypeReference reference(FromUtf8(id), FromUtf8(module));
    auto shape = Reflection::TypeLoader::CreateInstance<PlugInTests::Shape>(reference);
    if (!shape) return 4;
    std::printf("%s\n", ToUtf8(shape->Describe()).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 5;
  }
}
