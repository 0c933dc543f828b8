// Plug-in loading by identifier and module name, with real plug-in modules built by the
// test suite (plugins/, see CMakeLists.txt).
#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/reflection.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shape.h"

extern char** environ;

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Reflection;
using PlugInTests::Shape;

namespace LoaderTests {

int tallies = 0;
class Tally : public Object {
 public:
  Tally() { ++tallies; }
};
CALVARON_TYPE(Tally, u"LoaderTests.Tally") {}

class Base : public Object {};
CALVARON_TYPE(Base, u"LoaderTests.Base") { type.Attributes(TypeIdAttribute(u"base-id")); }
class Derived : public Base {};
CALVARON_TYPE(Derived, u"LoaderTests.Derived") { type.Base<Base>(); }

}  // namespace LoaderTests

namespace {

// Makes the test plug-ins' folder the plug-in directory; unloads what a test loaded.
class PlugIns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(CALVARON_TEST_PLUGINS "/libTestShapes.so")) {
      GTEST_SKIP() << "test plug-ins not built";
    }
    Module::SetPlugInDirectories({FromUtf8(CALVARON_TEST_PLUGINS)});
  }
  void TearDown() override {
    for (const char16_t* name : {u"TestShapes", u"TestTools"}) {
      if (const Module* loaded = Module::Find(name)) Module::Unload(*loaded);
    }
    Module::ResetPlugInDirectories();
  }
};

using TypeLoaderPlugIns = PlugIns;

}  // namespace

TEST_F(TypeLoaderPlugIns, ResolvesExportedTypesThenTypesByIdentifier) {
  const Module& shapes = TypeLoader::LoadAssembly(u"TestShapes");
  const struct {
    const char16_t* id;
    const char16_t* fullName;  // null: nothing found
  } rows[] = {
      {u"round", u"PlugInTests.Shapes.Circle"},   // the first of two exports of that id
      {u"Square", u"PlugInTests.Shapes.Square"},  // exported under its type identifier
      {u"disc", u"PlugInTests.Shapes.Circle"},    // a type by its identifier attribute
      {u"Circle", nullptr},                       // ... and then not by its short name
      {u"Ellipse", u"PlugInTests.Shapes.Ellipse"},  // a type without one: its short name
      {u"ROUND", nullptr},                        // identifiers are case-sensitive
      {u"nothing", nullptr},
  };
  for (const auto& row : rows) {
    const Type* found = TypeLoader::ResolveType(row.id, u"TestShapes, Version=1.0.0.0");
    if (row.fullName == nullptr) {
      EXPECT_EQ(found, nullptr) << ToUtf8(row.id);
    } else {
      ASSERT_NE(found, nullptr) << ToUtf8(row.id);
      EXPECT_EQ(found->FullName(), row.fullName);
      EXPECT_EQ(&found->Module(), &shapes);
    }
  }
  EXPECT_EQ(TypeLoader::FindExportedType(shapes, u"disc"), nullptr);  // not exported
  EXPECT_EQ(TypeLoader::FindExportedTypeByCategory(shapes, u"angular")->Name(), u"Square");
  EXPECT_EQ(TypeLoader::FindExportedTypeByCategory(shapes, u"curved")->Name(), u"Circle");
  EXPECT_EQ(TypeLoader::FindExportedTypeByCategory(shapes, u"none"), nullptr);

  const auto found = TypeLoader::FindTypes(shapes, TypeOf<Shape>());
  std::vector<std::u16string> names;
  for (const Type* type : found) names.push_back(type->Name());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Circle", u"Ellipse", u"Square", u"Polygon"}));
  const auto everywhere = TypeLoader::FindTypesInLoadedModules(TypeOf<Shape>());
  EXPECT_EQ(everywhere.front(), &TypeOf<Shape>());  // the base itself counts
  EXPECT_NE(std::find(everywhere.begin(), everywhere.end(), found[1]), everywhere.end());
}

TEST_F(TypeLoaderPlugIns, CreateInstanceMakesOnlyTheRequestedKind) {
  auto circle = TypeLoader::CreateInstance<Shape>(u"disc", u"TestShapes");
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->Describe(), u"circle");
  EXPECT_EQ(TypeLoader::CreateInstance<Shape>(u"Label", u"TestShapes"), nullptr);
  EXPECT_NE(TypeLoader::CreateInstance<Object>(u"Label", u"TestShapes"), nullptr);
  EXPECT_EQ(TypeLoader::CreateInstance<Shape>(u"missing", u"TestShapes"), nullptr);
  EXPECT_THROW(TypeLoader::CreateInstance<Shape>(u"disc", u"NoSuchPlugIn"), FileNotFoundException);
  EXPECT_THROW(TypeLoader::CreateInstance<Shape>(u"disc", u"../plugins/TestShapes"),
               ArgumentException);
  EXPECT_THROW(TypeLoader::CreateInstance<Shape>(u"Polygon", u"TestShapes"), NotSupportedException)
      << "a type without parameterless construction";
}

TEST(TypeLoader, CreateInstanceTestsTheKindBeforeConstructing) {
  const std::u16string program = Module::Program().FullName();
  LoaderTests::tallies = 0;
  EXPECT_EQ(TypeLoader::CreateInstance<Shape>(u"Tally", program), nullptr);
  EXPECT_EQ(LoaderTests::tallies, 0);  // nothing of the wrong kind was made
  EXPECT_EQ(TypeLoader::ResolveType(u"Tally", program), &TypeOf<LoaderTests::Tally>());
  EXPECT_NE(TypeLoader::CreateInstance<Object>(u"Tally", program), nullptr);
  EXPECT_EQ(LoaderTests::tallies, 1);
}

TEST(TypeLoader, TypeIdentifiersAndModuleNames) {
  EXPECT_EQ(TypeLoader::GetTypeId(TypeOf<LoaderTests::Base>()), u"base-id");
  EXPECT_EQ(TypeLoader::GetTypeId(TypeOf<LoaderTests::Derived>()), u"base-id");  // inherited
  EXPECT_EQ(TypeLoader::GetTypeId(TypeOf<LoaderTests::Derived>(), false), u"Derived");
  const auto derived = std::make_shared<LoaderTests::Derived>();
  EXPECT_EQ(TypeLoader::GetTypeId(*derived), u"base-id");
  EXPECT_EQ(TypeLoader::GetModuleName(derived), Module::Program().FullName());
  EXPECT_EQ(TypeLoader::GetModuleName(TypeOf<int>()), Module::Library().FullName());
  EXPECT_THROW(TypeLoader::GetModuleName(std::shared_ptr<const Object>()), ArgumentNullException);
  EXPECT_THROW(TypeReference::FromObject(std::shared_ptr<const Object>()), ArgumentNullException);
  EXPECT_EQ(TypeReference::FromObject(derived),
            TypeReference(u"base-id", Module::Program().FullName()));

  EXPECT_EQ(TypeLoader::GetLibraryDirectory(),
            std::filesystem::path(ToUtf8(Module::Library().Location())).parent_path().u16string());
  EXPECT_TRUE(TypeLoader::References(Module::Program(), Module::Library()));
  EXPECT_TRUE(TypeLoader::References(Module::Program(), TypeOf<int>()));
  EXPECT_FALSE(TypeLoader::References(Module::Library(), Module::Program()));
}

TEST_F(TypeLoaderPlugIns, ReferencesMatchNameAndVersionIgnoringCase) {
  const Module& shapes = TypeLoader::LoadAssembly(u"TestShapes");
  const Module& tools = TypeLoader::LoadAssembly(u"TestTools, Version=2.0.0.0");
  EXPECT_EQ(&TypeLoader::LoadAssembly(u"testtools"), &tools);  // loaded: names ignore case
  EXPECT_TRUE(TypeLoader::References(shapes, tools));
  EXPECT_TRUE(TypeLoader::References(shapes, Module::Library()));
  EXPECT_FALSE(TypeLoader::References(tools, shapes));
}

TEST_F(TypeLoaderPlugIns, ACachedTypeOfAnUnloadedModuleIsResolvedAgain) {
  const Type* before = TypeLoader::ResolveType(u"Square", u"TestShapes");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(TypeLoader::ResolveType(u"Square", u"TestShapes"), before);  // the cached one
  Module::Unload(before->Module());
  const Type* after = TypeLoader::ResolveType(u"Square", u"TestShapes");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->Module().IsLoaded());
  EXPECT_EQ(TypeLoader::CreateInstance<Shape>(u"Square", u"TestShapes")->Describe(), u"square");
}

TEST_F(TypeLoaderPlugIns, DebugMarkerOfPlugInFiles) {
#if defined(NDEBUG)
  constexpr bool debugBuild = false;
#else
  constexpr bool debugBuild = true;
#endif
  EXPECT_EQ(TypeLoader::IsDebugBuild(FromUtf8(CALVARON_TEST_PLUGINS "/libTestTools.so")), debugBuild);
  EXPECT_EQ(Module::Find(u"TestTools"), nullptr);  // reading the marker loaded nothing
  EXPECT_FALSE(TypeLoader::IsDebugBuild(u"no-such-file.so"));
  EXPECT_EQ(TypeLoader::IsDebugBuild(TypeLoader::LoadAssembly(u"TestTools")), debugBuild);
}

TEST_F(TypeLoaderPlugIns, StoredReferenceRecreatesTheObjectInAnotherProcess) {
  const auto square = TypeLoader::CreateInstance<Shape>(u"Square", u"TestShapes");
  ASSERT_NE(square, nullptr);
  const TypeReference reference = TypeReference::FromObject(square);
  EXPECT_EQ(reference, TypeReference(u"Square", u"TestShapes, Version=1.0.0.0"));

  const auto folder = std::filesystem::temp_directory_path() /
                      ("calvaron-typereference-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string stored = (folder / "reference.txt").string();
  const std::string output = (folder / "output.txt").string();
  std::ofstream(stored) << ToUtf8(reference.Id()) << '\n' << ToUtf8(reference.ModuleName()) << '\n';

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string host = CALVARON_TEST_PLUGIN_HOST;
  std::string plugins = CALVARON_TEST_PLUGINS;
  char* argv[] = {host.data(), const_cast<char*>(stored.c_str()), plugins.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, host.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream printed(output);
  std::string line;
  std::getline(printed, line);
  EXPECT_EQ(line, "square");
  std::filesystem::remove_all(folder);
}
