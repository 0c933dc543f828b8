// Loading modules by name through the plug-in directories, the module marker read from
// files, and errors of module-load subscribers.
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/type.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Calvaron::Framework;

namespace {

// The test plug-ins sit in module/ beside the test program (tests/platform/CMakeLists.txt).
std::u16string ModuleDirectory() {
  const std::u16string self = Module::Program().Location();
  return self.substr(0, self.find_last_of(u'/')) + u"/module";
}

std::u16string ModuleFile(std::u16string_view name) {
  return ModuleDirectory() + u"/lib" + std::u16string(name) + u".so";
}

// Makes the test plug-ins' folder the only plug-in directory for one test.
class PlugInDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ToUtf8(ModuleFile(u"TestPlugIn")))) {
      GTEST_SKIP() << "test plug-ins not built";
    }
    Module::SetPlugInDirectories({ModuleDirectory()});
  }
  void TearDown() override {
    Module::ResetPlugInDirectories();
    if (const Module* loaded = Module::Find(u"TestPlugIn")) Module::Unload(*loaded);
  }
};

using ModuleLoadByName = PlugInDirectories;

}  // namespace

TEST_F(ModuleLoadByName, LoadsTheFileNamedForTheModuleAndChecksItsDeclaration) {
  const Module& plugIn = Module::LoadByName(u"TestPlugIn, Version=1.2.3.4, Culture=neutral");
  EXPECT_EQ(plugIn.FullName(), u"TestPlugIn, Version=1.2.3.4");
  EXPECT_EQ(plugIn.Location(), ModuleFile(u"TestPlugIn"));
  EXPECT_EQ(&Module::LoadByName(u"testplugin"), &plugIn);  // loaded: found by name
  EXPECT_EQ(&Module::Load(u"TestPlugIn"), &plugIn);
  ASSERT_NE(Type::Find(u"PlugIn.Widget, TestPlugIn"), nullptr);

  // The file is there, but it declares another version: the loaded module stays.
  EXPECT_THROW(Module::LoadByName(u"TestPlugIn, Version=9.9.9.9"), IOException);
  EXPECT_TRUE(plugIn.IsLoaded());
  Module::Unload(plugIn);
  EXPECT_THROW(Module::LoadByName(u"TestPlugIn, Version=9.9.9.9"), IOException);
  EXPECT_EQ(Module::Find(u"TestPlugIn"), nullptr);
  EXPECT_EQ(Type::Find(u"PlugIn.Widget, TestPlugIn"), nullptr);
}

TEST_F(ModuleLoadByName, AFileDeclaringAnotherNameIsUnloadedAgain) {
  EXPECT_THROW(Module::LoadByName(u"Impostor"), IOException);
  EXPECT_EQ(Module::Find(u"SomebodyElse"), nullptr);
  EXPECT_TRUE(Type::FindByFullName(u"Impostor.Mask").empty());
  const std::string file = ToUtf8(ModuleFile(u"Impostor"));
  EXPECT_EQ(dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);  // the code is gone
}

TEST_F(ModuleLoadByName, NamesAreNeverPathsAndTheSystemPathIsNotSearched) {
  const std::u16string_view badNames[] = {
      u"", u" , Version=1.0.0.0", u"../module/libTestPlugIn", u"module/TestPlugIn",
      u"module\\TestPlugIn", u".TestPlugIn", std::u16string_view(u"Test\0PlugIn", 11),
  };
  for (const std::u16string_view name : badNames) {
    EXPECT_THROW(Module::LoadByName(name), ArgumentException) << ToUtf8(name);
  }
  // libm.so and libc.so are on the system's library path, never in a plug-in directory.
  EXPECT_THROW(Module::LoadByName(u"m"), FileNotFoundException);
  EXPECT_THROW(Module::Load(u"c"), FileNotFoundException);
  Module::SetPlugInDirectories({});
  EXPECT_THROW(Module::LoadByName(u"TestPlugIn"), FileNotFoundException);
}

TEST(Module, PlugInDirectoriesDefaultToTheProgramsAndTheLibrarysFolders) {
  Module::ResetPlugInDirectories();
  const std::u16string program = Module::Program().Location();
  const std::u16string folder = program.substr(0, program.find_last_of(u'/'));
  const auto directories = Module::PlugInDirectories();
  ASSERT_GE(directories.size(), 2u);
  EXPECT_EQ(directories[0], folder);
  EXPECT_EQ(directories[1], folder + u"/plugins");
  const std::u16string library = Module::Library().Location();
  EXPECT_EQ(directories.back(), library.substr(0, library.find_last_of(u'/')));
  Module::SetPlugInDirectories({u"/opt/a"});
  EXPECT_EQ(Module::PlugInDirectories(), std::vector<std::u16string>{u"/opt/a"});
  Module::ResetPlugInDirectories();
  EXPECT_EQ(Module::PlugInDirectories(), directories);
}

TEST(Module, DebugMarkerIsReadFromTheFileWithoutLoadingIt) {
  const std::u16string release = ModuleFile(u"ReleasePlugIn");
  const std::u16string debug = ModuleFile(u"TestPlugIn");
  if (!std::filesystem::exists(ToUtf8(release))) GTEST_SKIP() << "test plug-ins not built";
#if defined(NDEBUG)
  constexpr bool debugBuild = false;
#else
  constexpr bool debugBuild = true;
#endif
  EXPECT_EQ(Module::IsDebugBuild(debug), debugBuild);
  EXPECT_FALSE(Module::IsDebugBuild(release));
  EXPECT_EQ(Module::Find(u"ReleasePlugIn"), nullptr);  // reading ran none of its code
  EXPECT_EQ(dlopen(ToUtf8(release).c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(Module::Program().IsDebugBuild(), debugBuild);
  EXPECT_FALSE(Module::Library().IsDebugBuild());  // no module declaration, no marker

  // Broken and foreign files give false.
  const auto folder = std::filesystem::temp_directory_path() / "calvaron-marker-test";
  std::filesystem::create_directories(folder);
  const std::string original = ToUtf8(debug);
  std::ifstream in(original, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto write = [&](const char* name, std::string content) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << content;
    return FromUtf8(path.string());
  };
  std::string badSectionTable = bytes;
  badSectionTable[0x28] = '\xff';  // e_shoff far beyond the end
  badSectionTable[0x2f] = '\x7f';
  const std::u16string broken[] = {
      write("empty.so", ""),
      write("text.so", "not an object file"),
      write("head.so", bytes.substr(0, 64)),
      write("half.so", bytes.substr(0, bytes.size() / 2)),
      write("shoff.so", badSectionTable),
      u"/nonexistent/libnothing.so",
      u"",
      ModuleDirectory(),  // a directory
  };
  for (const std::u16string& path : broken) EXPECT_FALSE(Module::IsDebugBuild(path)) << ToUtf8(path);
  EXPECT_EQ(Module::IsDebugBuild(write("copy.so", bytes)), debugBuild);
  std::filesystem::remove_all(folder);
}

TEST(Module, CallingIsTheModuleOfTheCallersCode) {
  EXPECT_EQ(Module::Calling(), &Module::Program());
}

TEST_F(ModuleLoadByName, SubscriberErrorsReachLoadButNotUnrelatedLookups) {
  std::vector<std::u16string> second;
  auto failing = Module::SubscribeLoaded([](const Module&) { throw std::runtime_error("boom"); });
  auto counting =
      Module::SubscribeLoaded([&](const Module& module) { second.push_back(module.Name()); });

  // Brought in by the system loader: the next lookup announces it. The failing handler's
  // error goes to the error report; the lookup answers and the other handler still runs.
  const std::string file = ToUtf8(ModuleFile(u"TestPlugIn"));
  void* raw = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(raw, nullptr);
  std::vector<const Type*> found;
  EXPECT_NO_THROW(found = Type::FindByName(u"Int32"));
  EXPECT_EQ(found, std::vector<const Type*>{&TypeOf<std::int32_t>()});
  EXPECT_EQ(second, std::vector<std::u16string>{u"TestPlugIn"});
  Module::Unload(Module::Load(FromUtf8(file)));  // Load takes a reference it can unload
  dlclose(raw);

  // Load's own announcement passes the error on, after every handler has run.
  second.clear();
  EXPECT_THROW(Module::LoadByName(u"TestPlugIn"), std::runtime_error);
  EXPECT_EQ(second, std::vector<std::u16string>{u"TestPlugIn"});
  failing->Dispose();
  counting->Dispose();
}
