/*
 * Tests of the static Log functions, the object registry in Globals and the Profiler, plus the
 * console writer behind the default loggers. The LogTest fixture makes Log write through a
 * TextWriterLogger into a string; a frozen clock makes each expected line predictable, so tests
 * compare the whole output with Line(). The registry and its type map are shared by the whole
 * process and outlive a test. The registry tests therefore unregister what they add, and checks
 * for an absent type rely on that.
 */
#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/log.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/foundation/profiler.h>
#include <calvaron/platform/clock.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Calvaron::Framework {

// Defined in log_ndebug_test.cpp, which is built with NDEBUG: how many arguments of the
// debug-only macros were evaluated there.
int DebugLogArgumentsEvaluatedWithNdebug();

namespace {

const DateTime FixedTime(2024, 3, 9, 14, 5, 6, DateTimeKind::Utc);

// Puts a logger over a string in place of the current one, with a fixed clock and the
// invariant culture, and restores all three afterwards.
class LogTest : public ::testing::Test {
 protected:
  // The old culture and logger are saved before they are replaced, so TearDown can put them back
  // for the tests that follow; StartsWithConsoleLoggers needs the original logger.
  void SetUp() override {
    previousCulture_ = CultureInfo::CurrentCulture();
    CultureInfo::SetCurrentCulture(CultureInfo::InvariantCulture());
    previousLogger_ = Globals::Logger();
    text_ = std::make_shared<IO::StringWriter>();
    logger_ = std::make_shared<TextWriterLogger>(text_);
    Globals::SetLogger(logger_);
  }
  void TearDown() override {
    Globals::SetLogger(previousLogger_);
    CultureInfo::SetCurrentCulture(previousCulture_);
  }

  // The line an entry with `text` gives at the fixed time.
  static std::u16string Line(std::u16string_view text) {
    // The stamp is formatted from DateTime::Now() under the fixed clock, not from a literal, so it
    // agrees with the logger in any time zone. Call this while the fixture's clock and culture are
    // in force.
    return DateTime::Now().ToString(u"G", CultureInfo::CurrentCulture()) + u" | " +
           std::u16string(text) + u"\n";
  }
  std::u16string Written() const { return text_->ToString(); }

  Clock::ScopedSource clock_{FixedTime};
  CultureInfo previousCulture_ = CultureInfo::InvariantCulture();
  std::shared_ptr<ILogger> previousLogger_;
  std::shared_ptr<IO::StringWriter> text_;
  std::shared_ptr<TextWriterLogger> logger_;
};

TEST_F(LogTest, EachLevelWritesOneTimeStampedLineWithItsPrefix) {
  const struct {
    std::function<void()> log;
    std::u16string_view expected;
  } cases[] = {
      {[] { Log::Debug(u"d"); }, u"d"},
      {[] { Log::Info(u"i"); }, u"INFO i"},
      {[] { Log::Warn(u"w"); }, u"WARN w"},
      {[] { Log::Error(42); }, u"ERROR 42"},
      {[] { Log::Fatal(u"f"); }, u"FATAL f"},
      {[] { Log::InfoFormatted(u"{0}+{1}", 1, u"x"); }, u"INFO 1+x"},
      {[] { Log::FatalFormatted(u"{0:D3}", 7); }, u"FATAL 007"},
      {[] { Log::DebugFormatted(u"{0}", u"dbg"); }, u"dbg"},
      {[] { Log::DebugFormatted(u"ctx", u"n={0}", {5}); }, u"[ctx] n=5"},
      // An absent message still gives the prefix at Info and above.
      {[] { Log::Info(Value()); }, u"INFO "},
  };
  for (const auto& c : cases) {
    text_->GetStringBuilder().clear();
    c.log();
    EXPECT_EQ(ToUtf8(Written()), ToUtf8(Line(c.expected)));
  }
  text_->GetStringBuilder().clear();
  // At debug level, which has no prefix, an absent message writes no line at all.
  Log::Debug(Value());
  EXPECT_EQ(Written(), u"");
}

TEST_F(LogTest, AnErrorGivesASecondTimeStampedLine) {
  const InvalidOperationException error(
      u"outer", std::make_exception_ptr(std::runtime_error("inner")));
  Log::Error(u"Import failed", error);
  const std::u16string text = ILogger::ErrorText(error);
  EXPECT_EQ(ToUtf8(text),
            "Calvaron::Framework::InvalidOperationException: outer ---> "
            "std::runtime_error: inner");
  EXPECT_EQ(ToUtf8(Written()), ToUtf8(Line(u"ERROR Import failed") + Line(text)));

  // Held as exception_ptr: the same; a null pointer means no error; an error of a type
  // not derived from std::exception is still logged.
  text_->GetStringBuilder().clear();
  Log::Warn(u"w", std::make_exception_ptr(error));
  EXPECT_EQ(Written(), Line(u"WARN w") + Line(text));
  text_->GetStringBuilder().clear();
  Log::Fatal(u"f", std::exception_ptr());
  EXPECT_EQ(Written(), Line(u"FATAL f"));
  text_->GetStringBuilder().clear();
  Log::Fatal(u"f", std::make_exception_ptr(17));
  EXPECT_EQ(Written(), Line(u"FATAL f") + Line(u"Calvaron::Framework::Exception: An error of unknown type."));
}

TEST_F(LogTest, PartsAreJoinedSkippingAbsentOnes) {
  // A separator goes in front of a part only when text has already been built. Hence an empty
  // first part leaves no space, while an empty last part leaves a trailing one; an absent Value is
  // skipped altogether.
  EXPECT_EQ(Log::Join({u"a", Value(), u"b"}), u"a b");
  EXPECT_EQ(Log::Join({Value(), 1, 2.5}), u"1 2.5");
  EXPECT_EQ(Log::Join({u"", u"x"}), u"x");  // nothing built yet: no separator
  EXPECT_EQ(Log::Join({u"x", u""}), u"x ");
  EXPECT_EQ(Log::Join({}), u"");

  Log::Warn(u"a", Value(), u"b");
  EXPECT_EQ(Written(), Line(u"WARN a b"));
  // The several-parts debug form is a no-op.
  text_->GetStringBuilder().clear();
  Log::Debug(u"a", u"b");
  EXPECT_EQ(Written(), u"");
}

TEST_F(LogTest, DebugWithErrorIsOneMessage) {
  const ArgumentException error(u"bad", u"p");
  // An exception as second argument selects another overload than the no-op with several parts. It
  // joins text and error with a colon on one line, where Warn, Error and Fatal write two.
  Log::Debug(u"m", error);
  EXPECT_EQ(Written(), Line(u"m: " + ILogger::ErrorText(error)));
}

TEST_F(LogTest, LevelsThatAreOffWriteNothingButStillCheckTheFormat) {
  logger_->SetIsDebugEnabled(false);
  logger_->SetIsInfoEnabled(false);
  logger_->SetIsWarnEnabled(false);
  logger_->SetIsErrorEnabled(false);
  logger_->SetIsFatalEnabled(false);
  EXPECT_FALSE(Log::IsDebugEnabled() || Log::IsInfoEnabled() || Log::IsWarnEnabled() ||
               Log::IsErrorEnabled() || Log::IsFatalEnabled());
  Log::Debug(u"d");
  Log::Info(u"i");
  Log::Warn(u"w", std::runtime_error("e"));
  Log::Error(u"e");
  Log::FatalFormatted(u"{0}", 1);
  EXPECT_EQ(Written(), u"");

  // Format errors surface even with every level off: an index without an argument, an unclosed
  // brace and a stray closing brace. A bad format string is thus found before its level is ever
  // turned on.
  EXPECT_THROW(Log::WarnFormatted(u"{1}", 1), FormatException);
  EXPECT_THROW(Log::DebugFormatted(u"{0", 1), FormatException);
  EXPECT_THROW(logger_->InfoFormatted(u"}", 1), FormatException);

  logger_->SetIsWarnEnabled(true);
  EXPECT_TRUE(Log::IsWarnEnabled());
  Log::Warn(u"w");
  EXPECT_EQ(Written(), Line(u"WARN w"));
}

TEST_F(LogTest, NullArgumentsAreRejected) {
  EXPECT_THROW(TextWriterLogger(nullptr), ArgumentNullException);
  EXPECT_THROW(Globals::SetLogger(nullptr), ArgumentNullException);
  // The rejected call leaves the current logger in place.
  EXPECT_EQ(Globals::Logger(), logger_);
}

TEST_F(LogTest, WriterErrorsReachTheCaller) {
  // A closed writer throws on the next write, and neither the logger nor Log swallows the error.
  text_->Close();
  EXPECT_THROW(Log::Info(u"x"), ObjectDisposedException);
}

TEST_F(LogTest, BeginScopeHandsOutOneSharedScope) {
  const auto a = Log::BeginScope(u"a");
  ASSERT_NE(a, nullptr);
  // The name plays no part: both calls return the same object, and opening or leaving a scope
  // writes nothing.
  EXPECT_EQ(a, Log::BeginScope(u"b"));
  { const auto guard = Using(a); }
  EXPECT_EQ(Written(), u"");
}

// Threads log while the logger is replaced; every entry lands whole in one of them.
TEST_F(LogTest, LoggingAndReplacingTheLoggerFromManyThreads) {
  auto otherText = std::make_shared<IO::StringWriter>();
  auto other = std::make_shared<TextWriterLogger>(otherText);
  constexpr int Threads = 4;
  constexpr int PerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < PerThread; ++i) Log::Info(u"entry");
    });
  }
  // Even rounds install other and odd ones logger_, so the last round, 49, leaves the fixture's
  // logger current.
  for (int i = 0; i < 50; ++i) Globals::SetLogger(i % 2 == 0 ? std::shared_ptr<ILogger>(other) : logger_);
  for (auto& thread : threads) thread.join();
  const std::u16string all = Written() + otherText->ToString();
  const std::u16string line = Line(u"INFO entry");
  // The frozen clock makes all lines equal in length, so 4 threads times 200 entries must give
  // exactly 800 lines. A lost or doubled entry fails here; the loop then steps one line length at
  // a time to catch entries that were interleaved.
  ASSERT_EQ(all.size(), line.size() * Threads * PerThread);
  for (std::size_t at = 0; at < all.size(); at += line.size()) {
    ASSERT_EQ(all.compare(at, line.size(), line), 0) << "torn entry at " << at;
  }
}

TEST(ConsoleWriter, WritesUtf8ToStandardOutput) {
  auto writer = std::make_shared<ConsoleWriter>();
  EXPECT_EQ(&writer->GetEncoding(), &IO::Encoding::Utf16LE());
  ::testing::internal::CaptureStdout();
  writer->Write(u"a\u00e9");
  // The first half must be held back until the second arrives: D83D and DE00 together are U+1F600,
  // the four bytes F0 9F 98 80. The lone half further down becomes the replacement character, EF
  // BF BD, ahead of the next text.
  writer->Write(char16_t{0xD83D});  // a surrogate pair split over two writes
  writer->Write(char16_t{0xDE00});
  writer->Write(u"\xD83D");         // a high surrogate that never gets its partner
  writer->WriteLine(u"!");
  writer->Close();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD!\n");
  EXPECT_THROW(writer->Write(u'x'), ObjectDisposedException);
}

TEST(Globals, StartsWithConsoleLoggers) {
  // The current logger and the registered one are different console loggers.
  const auto current = std::dynamic_pointer_cast<TextWriterLogger>(Globals::Logger());
  ASSERT_NE(current, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<ConsoleWriter>(current->Writer()), nullptr);
  const auto registered = Globals::FindFirst<TextWriterLogger>();
  ASSERT_NE(registered, nullptr);
  EXPECT_NE(registered, current);
  EXPECT_NE(std::dynamic_pointer_cast<ConsoleWriter>(registered->Writer()), nullptr);

  const CultureInfo previous = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(CultureInfo::InvariantCulture());
  Clock::ScopedSource clock(FixedTime);
  ::testing::internal::CaptureStdout();
  Log::Info(u"hello");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, ToUtf8(DateTime::Now().ToString(u"G") + u" | INFO hello\n"));
  // The check above is an EXPECT, which does not leave the test, so this line is reached even when
  // it fails; the clock is restored by its destructor.
  CultureInfo::SetCurrentCulture(previous);
}

// Types of the registry tests, so that they find nothing registered by other code.
struct Service : Object {};
struct Plugin : Object {
  explicit Plugin(int key) : Key(key) {}
  // AddObject skips an object equal to one already held, and this comparison decides it. The cast
  // accepts derived types, so a SpecialPlugin with key 1 would equal a Plugin with key 1.
  bool Equals(const Object& other) const override {
    const auto* plugin = dynamic_cast<const Plugin*>(&other);
    return plugin != nullptr && plugin->Key == Key;
  }
  int Key;
};
struct SpecialPlugin : Plugin {
  using Plugin::Plugin;
};
// Not derived from Object, so whether an IMarker has an Object behind it shows only at run time:
// Marked has one and NotAnObject has none.
struct IMarker {
  virtual ~IMarker() = default;
};
struct Marked : Object, IMarker {};
struct NotAnObject : IMarker {};

TEST(Globals, GetFindsAddedObjectsUntilUnregistered) {
  auto plugin = std::make_shared<Plugin>(1);
  Globals::AddObject(plugin);
  Globals::AddObject(std::make_shared<Plugin>(1));  // equal: not added again
  Globals::AddObject(std::make_shared<SpecialPlugin>(2));
  EXPECT_EQ(Globals::Get<Plugin>(), plugin);
  EXPECT_EQ(Globals::Get<SpecialPlugin>()->Key, 2);
  EXPECT_EQ(Globals::TypeMap().at(typeid(Plugin)), plugin);

  Globals::Unregister<Plugin>();  // removes every Plugin, SpecialPlugin included
  EXPECT_EQ(Globals::Get<Plugin>(), nullptr);
  EXPECT_EQ(Globals::FindFirst<SpecialPlugin>(), nullptr);
  // Get above stored a miss for Plugin; these calls clear such entries so the next test starts
  // without them.
  Globals::Unregister<Plugin>();
  Globals::Unregister<SpecialPlugin>();
  EXPECT_EQ(Globals::FindFirst<Plugin>(), nullptr);
}

// Get stores a miss; an object of the type that joins the list later is still found.
TEST(Globals, LaterObjectsReplaceAStoredMiss) {
  EXPECT_EQ(Globals::Get<Plugin>(), nullptr);
  EXPECT_EQ(Globals::Get<IMarker>(), nullptr);
  EXPECT_EQ(Globals::TypeMap().at(typeid(Plugin)), nullptr);
  Globals::AddObject(std::make_shared<Service>());  // of neither type: the misses stay
  EXPECT_EQ(Globals::TypeMap().at(typeid(Plugin)), nullptr);
  EXPECT_EQ(Globals::TypeMap().at(typeid(IMarker)), nullptr);

  auto special = std::make_shared<SpecialPlugin>(3);
  Globals::AddObject(special);
  // A SpecialPlugin is a Plugin, so adding it must invalidate the null stored under Plugin.
  EXPECT_EQ(Globals::Get<Plugin>(), special);
  auto marked = std::make_shared<Marked>();
  Globals::Register(marked);  // a Marked is an IMarker: that miss goes too
  EXPECT_EQ(Globals::Get<IMarker>(), marked);

  Globals::Unregister<Plugin>();
  Globals::Unregister<Service>();
  Globals::Unregister<Marked>();
  Globals::Unregister<IMarker>();
  // The map is asked directly, since Get would itself store a new miss.
  EXPECT_EQ(Globals::TypeMap().count(typeid(Plugin)), 0u);
}

TEST(Globals, RegisterAndUnregisterAValue) {
  const auto before = Globals::Objects().size();
  auto a = std::make_shared<Service>();
  auto b = std::make_shared<Service>();
  Globals::Register(a);
  Globals::Register(a);  // already the map's object: nothing
  EXPECT_EQ(Globals::Objects().size(), before + 1);
  // Registering a second object of the type moves the map entry to b, but a stays in the object
  // list, hence two more than before.
  Globals::Register(b);
  EXPECT_EQ(Globals::Get<Service>(), b);
  EXPECT_EQ(Globals::Objects().size(), before + 2);

  Globals::Unregister(a);  // not the map's object: the entry stays
  EXPECT_EQ(Globals::Get<Service>(), b);
  Globals::Unregister(b);
  // After both calls the list has its first size again, so a is gone as well, although it was not
  // the map's object.
  EXPECT_EQ(Globals::Objects().size(), before);
  EXPECT_EQ(Globals::TypeMap().count(typeid(Service)), 0u);
  // Prepare makes the same null entry that a failed Get leaves, without adding an object.
  Globals::Prepare<Service>();
  EXPECT_EQ(Globals::TypeMap().at(typeid(Service)), nullptr);
  Globals::Unregister<Service>();
}

TEST(Globals, InterfacesAreKeysAndOnlyObjectsAreRegistered) {
  auto marked = std::make_shared<Marked>();
  Globals::Register<IMarker>(marked);
  EXPECT_EQ(Globals::Get<IMarker>(), marked);
  EXPECT_THROW(Globals::Register<IMarker>(std::make_shared<NotAnObject>()), ArgumentException);
  EXPECT_THROW(Globals::AddObject(std::shared_ptr<Service>()), ArgumentNullException);
  EXPECT_THROW(Globals::Register(std::shared_ptr<IMarker>()), ArgumentNullException);
  Globals::Unregister<IMarker>();
  EXPECT_EQ(Globals::FindFirst<Marked>(), nullptr);
}

struct CallerProbe {
  std::u16string Name() const { return Profiler::CallerName(); }
  // A helper that passes its caller's location on names its caller.
  static std::u16string Helper(SourceLocation at = SourceLocation::current()) {
    return Profiler::CallerName(at);
  }
  std::u16string UsesHelper() const { return Helper(); }
  // Whether this compiler's SourceLocation gives qualified function names (clang 14
  // with libstdc++ 12 has only the unqualified stand-in).
  static bool Qualified() {
    return std::string_view(SourceLocation::current().function_name()).find("::") !=
           std::string_view::npos;
  }
};

TEST(Profiler, CallerNameGivesTypeAndOperation) {
  const std::string type = CallerProbe::Qualified() ? "CallerProbe." : "";
  EXPECT_EQ(ToUtf8(CallerProbe().Name()), type + "Name");
  EXPECT_EQ(ToUtf8(CallerProbe().UsesHelper()), type + "UsesHelper");
  // The result is the last two parts of the qualified name, without return type, parameters and
  // template arguments. A double colon inside angle brackets does not split, so the third case
  // gives Inner.Make and nothing from A::B. A free function has no type part, and an empty name
  // stays empty.
  const struct {
    const char* function;
    const char* expected;
  } cases[] = {
      {"void Ns::Importer::Run(int)", "Importer.Run"},
      {"std::u16string Ns::Box<int>::Get() const", "Box.Get"},
      {"static void Ns::Outer<A::B<int> >::Inner::Make()", "Inner.Make"},
      {"int Free(int)", "Free"},
      {"void Ns::Run::Run()", "Run.Run"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(Profiler::CallerNameOf(c.function)), c.expected) << c.function;
  }
}

TEST(Profiler, SectionsBelongToTheirThread) {
  Profiler::BeginSection(u"load");
  EXPECT_EQ(Profiler::SectionName(), u"load");
  EXPECT_TRUE(Profiler::IsSectionRunning());
  std::u16string seen = u"unset";
  // The join ends the other thread before seen is read; that thread has no section of its own and
  // gets an empty name.
  std::thread([&seen] { seen = Profiler::SectionName(); }).join();
  EXPECT_EQ(seen, u"");
  Profiler::EndSection();
  EXPECT_FALSE(Profiler::IsSectionRunning());
  const TimeSpan stopped = Profiler::SectionElapsed();
  EXPECT_EQ(Profiler::SectionElapsed(), stopped);
  Profiler::Start();
  Profiler::Stop();
  EXPECT_EQ(Profiler::SectionName(), u"load");
}

TEST(Profiler, TimersFreezeWhenDisposed) {
  const auto timer = Profiler::CreateTimer(u"copy");
  EXPECT_EQ(timer->Name(), u"Timer: copy");
  EXPECT_FALSE(timer->IsDisposed());
  timer->Log(u"halfway");
  timer->Dispose();
  const TimeSpan elapsed = timer->Elapsed();
  // A second Dispose changes nothing: the elapsed time stays as the first one left it.
  timer->Dispose();
  EXPECT_TRUE(timer->IsDisposed());
  EXPECT_EQ(timer->Elapsed(), elapsed);

  EXPECT_EQ(PerformanceTimer::Global().Name(), PerformanceTimer::GlobalName);
  PerformanceTimer::Stop(u"end");
  EXPECT_TRUE(PerformanceTimer::Global().IsDisposed());
}

TEST_F(LogTest, DebugMacrosFollowNdebugOfTheCallingCode) {
  int evaluated = 0;
  // The new total is returned, so the logged texts 1 and 2 also prove that each log macro
  // evaluated its argument once, in order.
  [[maybe_unused]] auto count = [&evaluated] { return ++evaluated; };
  CALVARON_LOG_DEBUG(count());
  CALVARON_LOG_DEBUG_FORMATTED(u"{0}", count());
  CALVARON_PROFILER_BEGIN_SECTION(u"macro");
  CALVARON_PROFILER_END_SECTION();
  {
    CALVARON_PERFORMANCE_TIMER(u"scope");
  }
  // GoogleTest puts the test's code in a member function named TestBody, which is the name
  // expected below.
  [[maybe_unused]] const std::u16string caller = CALVARON_CALLER_NAME();
#if defined(NDEBUG)
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(Written(), u"");
#else
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(Written(), Line(u"1") + Line(u"2"));
  EXPECT_EQ(Profiler::SectionName(), u"macro");
  EXPECT_NE(caller.find(u"TestBody"), std::u16string::npos);
#endif
  // That count comes from code built with NDEBUG, so it is zero whichever branch was compiled
  // here.
  EXPECT_EQ(DebugLogArgumentsEvaluatedWithNdebug(), 0);
}

}  // namespace
}  // namespace Calvaron::Framework
