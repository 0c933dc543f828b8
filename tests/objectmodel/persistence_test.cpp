/*
 * Saves objects and loads them back through three layers: ObjectSerializer for XML and binary,
 * XmlObjectFile with its backups and dated copies, and DataPortal, which hands the work to a
 * provider looked up by type. The small classes describe themselves with CALVARON_TYPE, and the
 * tests fill them, save them, load them and compare the properties. The fixture gives a test a
 * directory of its own, so files do not carry over. The failure switch, the XML size limit, the
 * portal's registry and the default instance belong to the whole process, so a test that changes a
 * setting or registers a provider must put things back before it ends.
 */
#include <calvaron/collections/exlist.h>
#include <calvaron/objectmodel/dataportal.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/objectmodel/xmlobjectfile.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Calvaron::ObjectModel::PersistenceTests {

namespace fs = std::filesystem;
using DataModel::BinaryDataProvider;
using DataModel::DataPortal;
using DataModel::DefaultDataPortalObject;
using DataModel::IDataProvider;
using DataModel::NullDataProvider;
using DataModel::XmlDataProvider;
using Framework::FromUtf8;
using Framework::ObjectSerializer;
using Framework::ObjectUtility;
using Framework::SafeFileSave;
using Framework::ToUtf8;
using Framework::TypeOf;
using Framework::Value;
using Framework::XmlObjectFile;
using Framework::IO::File;

// A persistent document whose "Fragile" property can be made to fail while it is
// written, standing in for any error in the middle of a save.
class Sheet : public DomainItemBase {
 public:
  const std::u16string& Name() const { return name_; }
  // SetProperty also marks the item modified, and the XML round trip relies on a freshly filled
  // sheet being in that state.
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
  const std::u16string& Notes() const { return notes_; }
  void SetNotes(std::u16string value) { SetProperty(u"Notes", notes_, std::move(value)); }
  int Count() const { return count_; }
  void SetCount(int value) { SetProperty(u"Count", count_, value); }
  // The serializer reads this through the registered property, so with failWrites set the
  // exception comes out of the save itself and not out of the test's own code.
  int Fragile() const {
    if (failWrites) throw Framework::ApplicationException(u"failure in the middle of a save");
    return 0;
  }
  // The loaded value is dropped, as the getter answers 0 whatever was stored.
  void SetFragile(int) {}

  // Static, so that it reaches sheets the test never touches directly, such as those inside a
  // list. It is atomic and stays set until cleared; TearDown clears it even when a test stops
  // early.
  static inline std::atomic<bool> failWrites = false;

 private:
  std::u16string name_;
  std::u16string notes_;
  int count_ = 0;
};

// Fragile is registered between Notes and Count, so it has ordinary properties on both sides.
CALVARON_TYPE(Sheet, u"Calvaron.Tests.ObjectModel.Sheet") {
  type.Base<DomainItemBase>()
      .Attributes(Framework::SerializableAttribute())
      .Property(u"Name", &Sheet::Name, &Sheet::SetName)
      .Property(u"Notes", &Sheet::Notes, &Sheet::SetNotes)
      .Property(u"Fragile", &Sheet::Fragile, &Sheet::SetFragile)
      .Property(u"Count", &Sheet::Count, &Sheet::SetCount);
}

// Adds nothing to Sheet but a type of its own, which is what the exact-type lookup in the portal
// test needs.
class DerivedSheet : public Sheet {};
CALVARON_TYPE(DerivedSheet, u"Calvaron.Tests.ObjectModel.DerivedSheet") {
  type.Base<Sheet>().Attributes(Framework::SerializableAttribute());
}

// Serializable but unrelated to Sheet: a file of it is valid, yet holds the wrong type for a
// caller who expects a Sheet. Its default of 3 differs from a new sheet's count of 0.
class Stranger : public Framework::Object {
 public:
  int Size() const { return size_; }
  void SetSize(int value) { size_ = value; }

 private:
  int size_ = 3;
};
CALVARON_TYPE(Stranger, u"Calvaron.Tests.ObjectModel.Stranger") {
  type.Attributes(Framework::SerializableAttribute())
      .Property(u"Size", &Stranger::Size, &Stranger::SetSize);
}

using SheetList = Framework::Collections::ExList<std::shared_ptr<Sheet>>;

// A graph: a folder holding its sheets in a list.
class Folder : public DomainItemBase {
 public:
  const std::shared_ptr<SheetList>& Sheets() const { return sheets_; }
  // Assigns directly, without SetProperty, so this setter does not itself mark the folder
  // modified.
  void SetSheets(std::shared_ptr<SheetList> value) { sheets_ = std::move(value); }

 private:
  // Created with the folder, so that Sheets()->Add works on a new one without a null check.
  std::shared_ptr<SheetList> sheets_ = std::make_shared<SheetList>();
};
CALVARON_TYPE(Folder, u"Calvaron.Tests.ObjectModel.Folder") {
  type.Base<DomainItemBase>()
      .Attributes(Framework::SerializableAttribute())
      .Property(u"Sheets", &Folder::Sheets, &Folder::SetSheets);
}

std::shared_ptr<Sheet> MakeSheet(std::u16string name, int count) {
  auto sheet = std::make_shared<Sheet>();
  sheet->SetName(std::move(name));
  // Holds all three line endings: CR LF, a lone CR and a lone LF. An XML parser turns the first
  // two into LF when they stand raw in the text, so a writer that does not escape the CR fails the
  // comparison of Notes.
  sheet->SetNotes(u"line one\r\nline two\rline three\n");
  sheet->SetCount(count);
  return sheet;
}

// The ASSERT leaves only this helper, which keeps a null result from being dereferenced; the
// calling test is marked failed but runs on. IsModified is not compared, since the XML form leaves
// it out.
void ExpectSameSheet(const std::shared_ptr<Sheet>& actual, const Sheet& expected) {
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(actual->Name(), expected.Name());
  EXPECT_EQ(actual->Notes(), expected.Notes());
  EXPECT_EQ(actual->Count(), expected.Count());
}

class Persistence : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps parallel runs apart, and the test name keeps tests of one run apart.
    // Process ids are reused, so a directory left by an earlier run is removed first.
    directory = fs::temp_directory_path() /
                ("calvaron-objectmodel-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override {
    Sheet::failWrites = false;
    std::error_code ignored;
    // Entries cannot be deleted from a directory without write permission, so the permissions that
    // ReadOnlyDirectoryKeepsThePreviousFile takes away must come back before remove_all. The
    // error_code overloads keep clean-up from throwing.
    fs::permissions(directory, fs::perms::owner_all, ignored);
    fs::remove_all(directory, ignored);
  }
  std::u16string PathOf(const std::string& name) const {
    return FromUtf8((directory / name).string());
  }
  // Lists one level only. The iterator's order is unspecified, hence the sort; it also puts
  // "doc.xml" before "doc.xml.<suffix>", so tests can take files[0] as the file and files[1] as
  // its copy.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
};

TEST_F(Persistence, XmlTextRoundTripKeepsLineBreaksAndLeavesOutIsModified) {
  const auto sheet = MakeSheet(u"Budget", 3);
  ASSERT_TRUE(sheet->IsModified());
  const std::u16string text = ObjectSerializer::ToXmlString(sheet);
  EXPECT_EQ(text.find(u"IsModified"), std::u16string::npos);
  // The CR must be written as a character reference, the one form in which it survives the
  // parser's line-end normalisation.
  EXPECT_NE(text.find(u"&#13;"), std::u16string::npos);
  ExpectSameSheet(ObjectSerializer::FromXmlString<Sheet>(text), *sheet);

  // Well-formed XML whose value does not convert to an int gives null, not a sheet with the bad
  // property left out.
  EXPECT_EQ(ObjectSerializer::FromXmlString<Sheet>(u"<Sheet><Count>many</Count></Sheet>"), nullptr);
  EXPECT_EQ(ObjectSerializer::FromXmlString<Sheet>(u"not xml"), nullptr);
}

TEST_F(Persistence, GraphOfItemsRoundTripsInBothForms) {
  auto folder = std::make_shared<Folder>();
  for (int i = 0; i < 3; ++i) folder->Sheets()->Add(MakeSheet(u"Sheet", i));
  // The list now has four entries but three distinct sheets, with entries 0 and 3 the same
  // pointer.
  folder->Sheets()->Add((*folder->Sheets())[0]);  // shared: the binary form keeps it so

  const auto xmlPath = PathOf("folder.xml");
  const auto binPath = PathOf("folder.bin");
  ObjectSerializer::SaveXml(folder, xmlPath);
  ObjectSerializer::SaveBinary(folder, binPath);
  for (const auto& back : {ObjectSerializer::LoadXml<Folder>(xmlPath),
                           ObjectSerializer::LoadBinary<Folder>(binPath)}) {
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Sheets()->Count(), 4);
    for (int i = 0; i < 3; ++i) ExpectSameSheet((*back->Sheets())[i], *(*folder->Sheets())[i]);
  }
  const auto binary = ObjectSerializer::LoadBinary<Folder>(binPath);
  // Compares pointers, not contents: two equal but separate sheets would fail here. Nothing of the
  // kind is asked of the XML form.
  EXPECT_EQ((*binary->Sheets())[0], (*binary->Sheets())[3]);
}

TEST_F(Persistence, SaveXmlCreatesTheDirectorySaveBinaryNeedsIt) {
  const auto sheet = MakeSheet(u"Plan", 1);
  const auto xmlPath = PathOf("new/deeper/plan.xml");
  ObjectSerializer::SaveXml(sheet, xmlPath);
  ExpectSameSheet(ObjectSerializer::LoadXml<Sheet>(xmlPath), *sheet);

  EXPECT_THROW(ObjectSerializer::SaveBinary(sheet, PathOf("missing/plan.bin")),
               Framework::IOException);
  const auto binPath = PathOf("plan.bin");
  ObjectSerializer::SaveBinary(sheet, binPath);
  ExpectSameSheet(ObjectSerializer::LoadBinary<Sheet>(binPath), *sheet);

  // A missing file is reported as null by both loaders, not as an exception.
  EXPECT_EQ(ObjectSerializer::LoadXml<Sheet>(PathOf("absent.xml")), nullptr);
  EXPECT_EQ(ObjectSerializer::LoadBinary<Sheet>(PathOf("absent.bin")), nullptr);
}

// A save that fails in the middle leaves the previous file whole and readable, for the
// XML and the binary form and through XmlObjectFile.
TEST_F(Persistence, FailedSaveKeepsThePreviousFile) {
  const auto before = MakeSheet(u"Before", 1);
  const auto xmlPath = PathOf("doc.xml");
  const auto binPath = PathOf("doc.bin");
  const auto filePath = PathOf("file.xml");
  ObjectSerializer::SaveXml(before, xmlPath);
  ObjectSerializer::SaveBinary(before, binPath);
  XmlObjectFile<Sheet>::Save(before, filePath);

  const auto after = MakeSheet(u"After", 2);
  // From here on, writing a sheet throws; building one does not, as MakeSheet never reads Fragile.
  Sheet::failWrites = true;
  EXPECT_THROW(ObjectSerializer::SaveXml(after, xmlPath), Framework::ApplicationException);
  EXPECT_THROW(ObjectSerializer::SaveBinary(after, binPath), Framework::Exception);
  EXPECT_THROW(XmlObjectFile<Sheet>::Save(after, filePath), Framework::ApplicationException);
  Sheet::failWrites = false;

  ExpectSameSheet(ObjectSerializer::LoadXml<Sheet>(xmlPath), *before);
  ExpectSameSheet(ObjectSerializer::LoadBinary<Sheet>(binPath), *before);
  // A plain load reads the file and leaves the backup alone, as the check below needs. Only the
  // later load, with its third argument true, uses the backup up.
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(filePath), *before);
  // The backup stays after the failure, and a load that restores from it is harmless.
  EXPECT_TRUE(SafeFileSave::HasBackup(filePath));
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(filePath, false, true), *before);
  EXPECT_FALSE(SafeFileSave::HasBackup(filePath));
  // The exact list also shows that the failed saves left no temporary files behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"doc.bin", "doc.xml", "file.xml"}));
}

// A saved file always loads: a text beyond the parser's own fixed limit (ten million
// characters) saves and loads; a document beyond the library's size limit is refused
// before the file is touched.
TEST_F(Persistence, XmlObjectFileLoadsEveryFileItSaves) {
  const auto path = PathOf("big.xml");
  auto big = MakeSheet(u"Big", 1);
  // One character more than ten million, so the text is just past the parser's limit.
  big->SetNotes(std::u16string(10'000'001, u'n'));
  XmlObjectFile<Sheet>::Save(big, path);
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(path), *big);

  const auto small = MakeSheet(u"Small", 2);
  // Puts a known small document in place first, so that the last load can tell a refused save from
  // one that had begun to write.
  XmlObjectFile<Sheet>::Save(small, path);
  const std::int64_t limit = Framework::XmlLimits::MaxDocumentSize();
  // The big sheet has over ten million characters, about ten times this limit. EXPECT_THROW lets
  // the test run on when it fails, so the old limit is put back either way.
  Framework::XmlLimits::SetMaxDocumentSize(1'000'000);
  EXPECT_THROW(XmlObjectFile<Sheet>::Save(big, path), Framework::InvalidOperationException);
  Framework::XmlLimits::SetMaxDocumentSize(limit);
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(path), *small);
}

TEST_F(Persistence, ReadOnlyDirectoryKeepsThePreviousFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  const auto before = MakeSheet(u"Before", 1);
  const auto path = PathOf("doc.xml");
  XmlObjectFile<Sheet>::Save(before, path);
  // The directory can still be read and entered, but no entry can be created, renamed or deleted
  // in it. The document itself stays writable, so a save that simply overwrote it in place would
  // succeed and fail this test.
  fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(XmlObjectFile<Sheet>::Save(MakeSheet(u"After", 2), path), Framework::Exception);
  EXPECT_THROW(ObjectSerializer::SaveBinary(MakeSheet(u"After", 2), PathOf("doc.xml")),
               Framework::Exception);
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(path), *before);
}

TEST_F(Persistence, XmlObjectFileSaveLeavesNoBackupAndRestoresAfterACrash) {
  const auto path = PathOf("doc.xml");
  const auto first = MakeSheet(u"First", 1);
  XmlObjectFile<Sheet>::Save(first, path);
  XmlObjectFile<Sheet>::Save(MakeSheet(u"Second", 2), path, /*keepCopy=*/true);
  auto files = Files();
  ASSERT_EQ(files.size(), 2U);  // the file and its dated copy, no backup
  EXPECT_EQ(files[0], "doc.xml");
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // name is the date and is not checked.
  EXPECT_EQ(files[1].rfind("doc.xml.", 0), 0U);
  EXPECT_EQ(ToUtf8(SafeFileSave::BackupPath(path)), ToUtf8(path) + ".bak");

  // A program that died after the backup and in the middle of writing.
  SafeFileSave::MakeBackup(path);
  File::WriteAllText(path, u"<Sheet><Na");
  // With the third argument true the load falls back on the backup, so the result is the second
  // sheet, the last one saved whole, and not the cut-off text.
  ExpectSameSheet(XmlObjectFile<Sheet>::Load(path, false, true), *MakeSheet(u"Second", 2));

  // An empty backup is no backup.
  File::WriteAllText(SafeFileSave::BackupPath(path), u"");
  EXPECT_FALSE(SafeFileSave::HasBackup(path));
  SafeFileSave::DropBackupIfPresent(path);
  SafeFileSave::DropBackup(path);  // nothing left to drop
  // HasBackup was already false while the empty file lay there, so only a look at the file itself
  // shows that it was removed.
  EXPECT_FALSE(File::Exists(SafeFileSave::BackupPath(path)));
}

TEST_F(Persistence, CorruptFileWithKeepErrorCopyLeavesADatedCopy) {
  const auto path = PathOf("broken.xml");
  File::WriteAllText(path, u"<Sheet><Name>half");
  // Without keepErrorCopy a broken file gives null and the directory stays as it was.
  EXPECT_EQ(XmlObjectFile<Sheet>::Load(path), nullptr);
  EXPECT_EQ(Files().size(), 1U);

  EXPECT_EQ(XmlObjectFile<Sheet>::Load(path, /*keepErrorCopy=*/true), nullptr);
  auto files = Files();
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[1].rfind("broken.xml.", 0), 0U);
  EXPECT_EQ(File::ReadAllText(PathOf(files[1])), u"<Sheet><Name>half");

  // The file is still corrupt here, so LoadOrCreate answers with a new sheet where Load answers
  // null.
  auto created = XmlObjectFile<Sheet>::LoadOrCreate(path);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Name(), u"");

  // A file that cannot even be opened (a directory in its place) is an error too.
  fs::create_directories(directory / "folder.xml");
  EXPECT_EQ(XmlObjectFile<Sheet>::Load(PathOf("folder.xml")), nullptr);
  EXPECT_EQ(XmlObjectFile<Sheet>::Load(PathOf("nothing-here.xml"), true), nullptr);
}

TEST_F(Persistence, BinaryLoadingCreatesOnlyTheExpectedType) {
  const auto path = PathOf("stranger.bin");
  ObjectSerializer::SaveBinary(std::make_shared<Stranger>(), path);
  EXPECT_EQ(ObjectSerializer::LoadBinary<Sheet>(path), nullptr);
  EXPECT_NE(ObjectSerializer::LoadBinary<Stranger>(path), nullptr);

  File::WriteAllText(PathOf("garbage.bin"), u"CVBG and then nonsense");
  EXPECT_EQ(ObjectSerializer::LoadBinary<Sheet>(PathOf("garbage.bin")), nullptr);

  auto provider = std::make_shared<BinaryDataProvider<Sheet>>();
  provider->SetFilePath(path);
  const Value loaded = provider->LoadObject(Value());  // not a Sheet: a new one
  ASSERT_TRUE(loaded.Is<std::shared_ptr<Sheet>>());
  // A count of 0 is a new sheet's default; the 3 stored for the Stranger has not leaked into it.
  EXPECT_EQ(loaded.As<std::shared_ptr<Sheet>>()->Count(), 0);

  const auto sheet = MakeSheet(u"Copy", 9);
  const auto copy = ObjectUtility::DeepCopy<Sheet>(sheet);
  EXPECT_NE(copy, sheet);
  ExpectSameSheet(copy, *sheet);
}

TEST_F(Persistence, DataPortalPicksProvidersByExactType) {
  // No provider: the initial null provider loads nothing and saves nothing.
  EXPECT_EQ(DataPortal::Load<Sheet>(), nullptr);
  // Passes if it does not throw.
  DataPortal::Save(MakeSheet(u"Nowhere", 1));

  auto provider = std::make_shared<XmlDataProvider<Sheet>>();
  provider->SetFilePath(PathOf("portal.xml"));
  DataPortal::SetProvider(TypeOf<Sheet>(), provider);

  auto fresh = DataPortal::Load<Sheet>(Value(42));  // not a text: FilePath; missing: new
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Name(), u"");

  const auto sheet = MakeSheet(u"Portal", 4);
  DataPortal::Save(sheet);
  ExpectSameSheet(DataPortal::Load<Sheet>(), *sheet);
  // A text given as storage info takes the place of the provider's FilePath for this call.
  DataPortal::Save(sheet, Value(PathOf("elsewhere.xml")));
  ExpectSameSheet(ObjectSerializer::LoadXml<Sheet>(PathOf("elsewhere.xml")), *sheet);

  // Lookup is by exact type: the derived type goes to the default provider.
  EXPECT_EQ(DataPortal::GetProvider(TypeOf<DerivedSheet>()), DataPortal::DefaultProvider());
  // Had the lookup fallen back to the base type, Sheet's provider would have answered with an
  // object, not null.
  DataPortal::Save(std::make_shared<DerivedSheet>());
  EXPECT_EQ(DataPortal::Load<DerivedSheet>(), nullptr);

  const auto initialDefault = DataPortal::DefaultProvider();
  // With no default either, an unregistered type has no provider at all, and both calls throw
  // instead of quietly doing nothing.
  DataPortal::SetDefaultProvider(nullptr);
  EXPECT_THROW(DataPortal::Load<DerivedSheet>(), Framework::Exception);
  EXPECT_THROW(DataPortal::Save(std::make_shared<DerivedSheet>()), Framework::Exception);
  DataPortal::SetDefaultProvider(initialDefault);
  DataPortal::RemoveProvider(TypeOf<Sheet>());
  // Holds only if earlier tests in the process removed their providers. The default provider,
  // restored just above, is not part of this list.
  EXPECT_TRUE(DataPortal::Providers().empty());
}

class AppConfig : public DefaultDataPortalObject<AppConfig> {
 public:
  const std::u16string& Theme() const { return theme_; }
  void SetTheme(std::u16string value) { theme_ = std::move(value); }
  int inits = 0;

 protected:
  // Counts the calls, so the tests can tell that an instance was initialised exactly once.
  void Init() override { ++inits; }

 private:
  std::u16string theme_ = u"light";
};
CALVARON_TYPE(AppConfig, u"Calvaron.Tests.ObjectModel.AppConfig") {
  type.Property(u"Theme", &AppConfig::Theme, &AppConfig::SetTheme);
}

class CountingProvider : public XmlDataProvider<AppConfig> {
 public:
  Value LoadObject(const Value& storageInfo) override {
    ++loads;
    return XmlDataProvider<AppConfig>::LoadObject(storageInfo);
  }
  int loads = 0;
};

TEST_F(Persistence, DefaultInstanceLoadsOnceAndSavesThroughThePortal) {
  auto provider = std::make_shared<CountingProvider>();
  provider->SetFilePath(PathOf("config.xml"));
  DataPortal::SetProvider(TypeOf<AppConfig>(), provider);

  const auto first = AppConfig::Default();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AppConfig::Default(), first);
  // The default instance is kept for the process, so a count of 1 requires that nothing earlier in
  // the run has asked for AppConfig::Default().
  EXPECT_EQ(provider->loads, 1);
  EXPECT_EQ(first->inits, 1);

  first->SetTheme(u"dark");
  first->Save();
  const auto reloaded = AppConfig::Load();
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->Theme(), u"dark");
  EXPECT_EQ(reloaded->inits, 1);
  DataPortal::RemoveProvider(TypeOf<AppConfig>());
}

// A persistent object that derives from a domain item through the second parameter.
class Journal : public DataModel::PersistentDataObject<Journal, DomainItemBase> {
 public:
  int Pages() const { return pages_; }
  void SetPages(int value) { SetProperty(u"Pages", pages_, value); }

 private:
  int pages_ = 0;
};
CALVARON_TYPE(Journal, u"Calvaron.Tests.ObjectModel.Journal") {
  type.Base<DomainItemBase>().Property(u"Pages", &Journal::Pages, &Journal::SetPages);
}

TEST_F(Persistence, PersistentDataObjectSavesItselfThroughThePortal) {
  // Registered without a FilePath, so the location has to come with the call.
  DataPortal::SetProvider(TypeOf<Journal>(), std::make_shared<XmlDataProvider<Journal>>());
  auto journal = std::make_shared<Journal>();
  journal->SetPages(12);
  const Value where(PathOf("journal.xml"));
  journal->Save(where);
  const auto back = Journal::Load(where);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Pages(), 12);
  EXPECT_THROW(Journal::Load(), Framework::ArgumentException);  // no path anywhere
  DataPortal::RemoveProvider(TypeOf<Journal>());
}

// The registry and the default instance are shared by every thread of the process.
TEST(DataPortal, RegistryAndDefaultInstanceAreSafeFromManyThreads) {
  class Counter : public DataModel::IDataProvider {
   public:
    Value LoadObject(const Value&) override {
      ++loads;
      // A new object per call, so if two threads each loaded a default of their own, the pointers
      // in seen would differ.
      return Value(std::make_shared<AppConfig>());
    }
    void SaveObject(const Value&, const Value&) override {}
    std::atomic<int> loads = 0;
  };
  // A type no other test uses, so registering and removing it disturbs no real provider.
  struct Hidden : Framework::Object {};
  auto counter = std::make_shared<Counter>();
  DataPortal::SetProvider(TypeOf<AppConfig>(), counter);
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes its own element, the vector never reallocates, and
  // no lock is needed. The elements are read only after the joins.
  std::vector<std::shared_ptr<AppConfig>> seen(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 200; ++i) {
        DataPortal::SetProvider(TypeOf<Hidden>(), std::make_shared<NullDataProvider>());
        // The result is not checked, because another thread may have removed or replaced the
        // provider in between. The 8 times 200 rounds only keep the registry changing while it is
        // read.
        static_cast<void>(DataPortal::GetProvider(TypeOf<Hidden>()));
        DataPortal::RemoveProvider(TypeOf<Hidden>());
      }
      seen[static_cast<std::size_t>(t)] = AppConfig::Default();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& instance : seen) EXPECT_EQ(instance, seen[0]);
  EXPECT_LE(counter->loads.load(), 1);  // at most once: an earlier test may have loaded it
  DataPortal::RemoveProvider(TypeOf<AppConfig>());
}

TEST(ObjectUtility, IsOneOfUsesGeneralEquality) {
  // An empty value equals another empty value, but not a value holding 1.
  EXPECT_TRUE(ObjectUtility::IsOneOf(Value(), {Value(1), Value()}));
  EXPECT_FALSE(ObjectUtility::IsOneOf(Value(), {Value(1)}));
  EXPECT_TRUE(ObjectUtility::IsOneOf(2, 1, 2, 3));
  EXPECT_FALSE(ObjectUtility::IsOneOf(2, std::int64_t{2}));  // int 2 and long 2 differ
  EXPECT_TRUE(
      ObjectUtility::IsOneOf(std::u16string(u"b"), std::u16string(u"a"), std::u16string(u"b")));
}

}  // namespace Calvaron::ObjectModel::PersistenceTests
