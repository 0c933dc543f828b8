// Module attribute processing with real plug-in modules (plugins/).
#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/reflection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Reflection;

namespace {

bool PlugInsBuilt() { return std::filesystem::exists(CALVARON_TEST_PLUGINS "/libTestExtras.so"); }

// What a processor reported; shared with its handler, which stays subscribed.
struct Reported {
  std::mutex mutex;
  std::vector<std::u16string> ids;
  std::vector<std::u16string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(ids, {});
  }
};

// A processor acting on the attributes itself, as derived processors do.
class CategoryCollector : public AssemblyAttributeProcessor<TypeAttribute> {
 public:
  std::vector<std::u16string> categories;
  void ProcessAttribute(const TypeAttribute& attribute) override {
    if (const auto* category = dynamic_cast<const TypeCategoryAttribute*>(&attribute)) {
      categories.push_back(category->Category + u":" + category->Type->Name());
    }
  }
};

}  // namespace

TEST(AssemblyAttributeProcessor, ReportsLoadedModulesAtStartThenEachLaterOne) {
  if (!PlugInsBuilt()) GTEST_SKIP() << "test plug-ins not built";
  Module::SetPlugInDirectories({FromUtf8(CALVARON_TEST_PLUGINS)});
  Module::LoadByName(u"TestShapes");
  Module::LoadByName(u"TestTools");

  auto processor = std::make_shared<AssemblyAttributeProcessor<ExportTypeAttribute>>();
  auto reported = std::make_shared<Reported>();
  processor->AttributeProcessed += [reported](Object* sender,
                                              ComponentModel::ItemEventArgs<const ExportTypeAttribute*>& e) {
    EXPECT_NE(sender, nullptr);
    std::lock_guard lock(reported->mutex);
    reported->ids.push_back(e.Item()->TypeId());
  };
  processor->Start();
  EXPECT_TRUE(processor->IsStarted());
  // In module load order, each module's attributes in their order.
  EXPECT_EQ(reported->Take(),
            (std::vector<std::u16string>{u"round", u"round", u"Square", u"ruler"}));

  Module::LoadByName(u"TestExtras");
  EXPECT_EQ(reported->Take(), std::vector<std::u16string>{u"star"});
  processor->Start();  // a second start does nothing
  EXPECT_TRUE(reported->Take().empty());

  // Derived kinds count; a derived processor acts on them itself.
  auto collector = std::make_shared<CategoryCollector>();
  collector->Start();
  EXPECT_EQ(collector->categories, std::vector<std::u16string>{u"angular:Square"});

  for (const char16_t* name : {u"TestExtras", u"TestTools", u"TestShapes"}) {
    Module::Unload(*Module::Find(name));
  }
  Module::ResetPlugInDirectories();
}

TEST(AssemblyAttributeProcessor, StartNeedsASharedOwner) {
  AssemblyAttributeProcessor<ExportTypeAttribute> unowned;
  EXPECT_THROW(unowned.Start(), InvalidOperationException);
  EXPECT_FALSE(unowned.IsStarted());
}

namespace {
class RecordingLog : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Globals::Logger();
    text_ = std::make_shared<IO::StringWriter>();
    Globals::SetLogger(std::make_shared<TextWriterLogger>(text_));
  }
  void TearDown() override { Globals::SetLogger(previous_); }
  int Lines(std::u16string_view containing) const {
    const std::u16string all = text_->ToString();
    int count = 0;
    for (auto at = all.find(containing); at != std::u16string::npos;
         at = all.find(containing, at + 1)) {
      ++count;
    }
    return count;
  }
  std::shared_ptr<ILogger> previous_;
  std::shared_ptr<IO::StringWriter> text_;
};
using ModulePreparerLog = RecordingLog;

// A type of the test program with an instance method, a static one (not offered) and a
// read-write and a read-only property.
class Engine : public Object {
 public:
  int Start(int gear) const { return gear; }
  static int Count() { return 1; }
  int Speed() const { return 0; }
  void SetSpeed(int) {}
  int Weight() const { return 1; }
};
CALVARON_TYPE(Engine, u"PreparerTests.Engine") {
  type.Method(u"Start", &Engine::Start)
      .Method(u"Count", &Engine::Count)
      .Property(u"Speed", &Engine::Speed, &Engine::SetSpeed)
      .Property(u"Weight", &Engine::Weight);
}
}  // namespace

TEST_F(ModulePreparerLog, PreparesEachModuleOnceWithALineForEachMember) {
  ModulePreparer preparer;
  preparer.PrepareCaller();  // the test program
  EXPECT_EQ(Lines(u"PreparerTests.Engine.Start"), 1);
  EXPECT_EQ(Lines(u"PreparerTests.Engine.Count"), 0);  // static methods are not offered
  EXPECT_EQ(Lines(u"PreparerTests.Engine.get_Speed"), 1);
  EXPECT_EQ(Lines(u"PreparerTests.Engine.set_Speed"), 1);
  EXPECT_EQ(Lines(u"PreparerTests.Engine.get_Weight"), 1);
  EXPECT_EQ(Lines(u"PreparerTests.Engine.set_Weight"), 0);
  EXPECT_EQ(preparer.PreparedModules(), std::vector<const Module*>{&Module::Program()});

  preparer.Prepare(Module::Program());  // already prepared: nothing again
  preparer.Prepare(std::vector<const Module*>{&Module::Program()});
  EXPECT_EQ(Lines(u"PreparerTests.Engine.Start"), 1);
  EXPECT_EQ(preparer.PreparedModules().size(), 1u);

  EXPECT_FALSE(ModulePreparer::TryPrepare(MethodDescriptor()));
  EXPECT_FALSE(ModulePreparer::TryPrepare(PropertyDescriptor(), false));
}

TEST_F(ModulePreparerLog, BackgroundPreparationsAreJoinedWhenThePreparerGoes) {
  {
    ModulePreparer preparer;
    preparer.PrepareLoaded();
    preparer.PrepareLoaded();  // may start a second walk while the first runs: still once each
    preparer.PrepareCallerInBackground();
  }  // joins the threads
  EXPECT_EQ(Lines(u"PreparerTests.Engine.Start"), 1);
  {
    ModulePreparer preparer;
    preparer.Prepare(Module::LoadedModules());
    const auto before = text_->ToString().size();
    preparer.PrepareLoaded();  // everything prepared: no thread, no line
    EXPECT_EQ(text_->ToString().size(), before);
  }
}
