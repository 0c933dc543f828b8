/*
 * Runs the INI file object against real files, covering lookups, number conversion, listing,
 * writing and deleting. The fixture gives each test its own directory and an object for test.ini
 * there, a file that does not exist until something is written. Put and Get bypass the object, so
 * a test can prepare the content or check the exact bytes independently of it. Missing keys lead
 * to default values, while malformed numbers, line breaks in names or values and failed writes
 * throw.
 */
#include <calvaron/config/inifilefactory.h>
#include <calvaron/config/profileinifile.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;
using Texts = std::vector<std::u16string>;

// A fresh directory under the system's temporary directory, removed afterwards.
class ProfileIniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and a random number keep test processes running at the same time out of each
    // other's directories.
    std::random_device random;
    directory_ = fs::temp_directory_path() / ("calvaron-profileini-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(random()));
    fs::create_directory(directory_);
    ini_ = IniFileFactory::Create(FromUtf8((directory_ / "test.ini").string()));
  }
  void TearDown() override {
    // The overload with an error code does not report a failed removal by throwing, so cleanup
    // cannot fail a test that passed.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  void Put(const std::string& content) const {
    // Binary mode keeps each \n as it is. The temporary stream closes at the end of the statement,
    // so the content is in the file before the next call.
    std::ofstream(directory_ / "test.ini", std::ios::binary) << content;
  }
  std::string Get() const {
    std::ifstream in(directory_ / "test.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path directory_;
  std::shared_ptr<IIniFile> ini_;
};

TEST_F(ProfileIniFile, ResolvesRelativePathsWhenGiven) {
  const fs::path previous = fs::current_path();
  fs::current_path(directory_);
  // The path becomes absolute and loses its ".." at creation, so no directory named sub is needed.
  const std::shared_ptr<IIniFile> ini = IniFileFactory::Create(u"sub/../rel.ini");
  // The working directory belongs to the whole process, so it is restored before any check can
  // fail. The move also shows that later use does not depend on it.
  fs::current_path(previous);
  EXPECT_EQ(ini->Path(), FromUtf8((directory_ / "rel.ini").string()));
  ini->WriteValue(u"S", u"k", u"v");  // lands beside the test file, not in the new cwd
  EXPECT_TRUE(fs::exists(directory_ / "rel.ini"));
  ini->SetPath(FromUtf8((directory_ / "other.ini").string()));
  // The value went to rel.ini, so after SetPath the same object no longer finds it and returns the
  // default.
  EXPECT_EQ(ini->GetString(u"S", u"k", u"none"), u"none");
  EXPECT_THROW(IniFileFactory::Create(u""), ArgumentException);
  // The length is given explicitly because a view built from the literal alone would end at the
  // null character.
  EXPECT_THROW(ini->SetPath(std::u16string_view(u"a\0b", 3)), ArgumentException);
}

TEST_F(ProfileIniFile, ReadsTypedValues) {
  Put("[S]\n"
      "text = hello world \n"
      "int=-42\n"
      "big=40000\n"
      "half=0.5\n"
      "exp=-1.25E-3\n"
      "empty=\n"
      "bad=1,5\n"
      "huge=1e999\n");
  // White space around the value is dropped, including the space at the end of the line.
  EXPECT_EQ(ini_->GetString(u"S", u"text"), u"hello world");
  EXPECT_EQ(ini_->GetString(u"S", u"missing"), u"");
  EXPECT_EQ(ini_->GetString(u"S", u"missing", u"fallback"), u"fallback");
  EXPECT_EQ(ini_->GetInt32(u"S", u"int"), -42);
  EXPECT_EQ(ini_->GetInt32(u"S", u"missing"), 0);
  EXPECT_EQ(ini_->GetInt32(u"S", u"missing", 5), 5);
  EXPECT_EQ(ini_->GetInt16(u"S", u"int", 1), -42);
  EXPECT_EQ(ini_->GetInt16(u"S", u"missing", -7), -7);
  // 40000 is a valid number but exceeds 32767. That is an error, and the default does not stand in
  // for it.
  EXPECT_THROW(ini_->GetInt16(u"S", u"big", 0), OverflowException);
  EXPECT_EQ(ini_->GetDouble(u"S", u"half", 9), 0.5);
  EXPECT_EQ(ini_->GetDouble(u"S", u"exp", 9), -1.25e-3);
  // For a number, an empty value counts as absent and yields the default, whereas text that is
  // present but malformed throws.
  EXPECT_EQ(ini_->GetDouble(u"S", u"empty", 9), 9);
  EXPECT_EQ(ini_->GetDouble(u"S", u"missing", 9), 9);
  EXPECT_THROW(ini_->GetDouble(u"S", u"bad", 0), FormatException);
  EXPECT_THROW(ini_->GetDouble(u"S", u"text", 0), FormatException);
  // 1e999 is well formed but beyond the largest double, so it is reported as an overflow and not
  // read as infinity.
  EXPECT_THROW(ini_->GetDouble(u"S", u"huge", 0), OverflowException);
}

TEST_F(ProfileIniFile, WrittenNumbersReadBackExactly) {
  // 0.1 + 0.2 is 0.30000000000000004, which needs 17 digits. Written with fewer, it would read
  // back as a different double.
  const double doubles[] = {0.5, 0.1 + 0.2, -1e-300, 1e20, 123456789.123456789,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (const double value : doubles) {
    ini_->WriteValue(u"N", u"d", value);
    EXPECT_EQ(ini_->GetDouble(u"N", u"d", 0), value) << ToUtf8(ini_->GetString(u"N", u"d"));
  }
  ini_->WriteValue(u"N", u"d", std::numeric_limits<double>::quiet_NaN());
  // NaN is unequal even to itself, so EXPECT_EQ could not be used here.
  EXPECT_TRUE(std::isnan(ini_->GetDouble(u"N", u"d", 0)));
  ini_->WriteValue(u"N", u"f", 0.1f);
  // A float is written with the digits it needs as a float. Widened to double first, it would show
  // as 0.10000000149011612.
  EXPECT_EQ(ini_->GetString(u"N", u"f"), u"0.1");
  EXPECT_EQ(static_cast<float>(ini_->GetDouble(u"N", u"f", 0)), 0.1f);
  ini_->WriteValue(u"N", u"i", std::int32_t{-2147483647 - 1});
  EXPECT_EQ(ini_->GetInt32(u"N", u"i"), -2147483647 - 1);
  ini_->WriteValue(u"N", u"s", std::int16_t{-32768});
  EXPECT_EQ(ini_->GetInt16(u"N", u"s", 0), -32768);
}

TEST_F(ProfileIniFile, ListsSectionsKeysAndEntries) {
  // The file does not exist yet, and that gives empty lists, not an error.
  EXPECT_EQ(ini_->GetSectionNames(), Texts{});
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{});
  Put("[One]\n"
      "a=1\n"
      "b=x=y\n"
      "A=2\n"
      "[Two]\n"
      "c=\n");
  EXPECT_EQ(ini_->GetSectionNames(), (Texts{u"One", u"Two"}));
  // Section lookup ignores case, and so does the comparison of keys: "A" repeats "a" and is listed
  // once, in its first spelling.
  EXPECT_EQ(ini_->GetKeyNames(u"one"), (Texts{u"a", u"b"}));
  const IniSectionEntries entries = ini_->GetSectionValuesAsList(u"One");
  // The list form keeps file order and repeated keys, and splits at the first =, so b has the
  // value "x=y".
  EXPECT_EQ(entries, (IniSectionEntries{{u"a", u"1"}, {u"b", u"x=y"}, {u"A", u"2"}}));
  const IniSectionValues values = ini_->GetSectionValues(u"One");
  EXPECT_EQ(values.size(), 2u);  // keys ignore case as the file's lookups do; first wins
  EXPECT_EQ(values.at(u"A"), u"1");
  EXPECT_EQ(values.at(u"b"), u"x=y");
  EXPECT_EQ(ini_->GetSectionValuesAsList(u"Two"), (IniSectionEntries{{u"c", u""}}));
}

TEST_F(ProfileIniFile, WritesAndDeletes) {
  // A view without data writes an empty value. It does not delete the key.
  ini_->WriteValue(u"S", u"empty", std::u16string_view());
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{u"empty"});
  ini_->DeleteKey(u"S", u"empty");
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{});
  ini_->WriteValue(u"S", u"k", u"v");
  ini_->WriteValue(u"T", u"k", 3);
  ini_->DeleteSection(u"S");
  EXPECT_EQ(ini_->GetSectionNames(), Texts{u"T"});
  EXPECT_EQ(Get(), "[T]\nk=3\n");
  EXPECT_THROW(ini_->WriteValue(u"T", u"k", u"a\nb=c"), ArgumentException);
  EXPECT_THROW(ini_->WriteValue(u"T\n[U]", u"k", 1), ArgumentException);
  EXPECT_THROW(ini_->DeleteKey(u"T", u"k\r"), ArgumentException);
  // The refused calls must leave the file as it was, byte for byte.
  EXPECT_EQ(Get(), "[T]\nk=3\n");
}

TEST_F(ProfileIniFile, FileErrorsReachTheCaller) {
  ini_->SetPath(FromUtf8((directory_ / "missing" / "x.ini").string()));
  EXPECT_EQ(ini_->GetString(u"S", u"k", u"d"), u"d");
  // Reading from a missing directory falls back to the default, but writing does not create the
  // directory and fails.
  EXPECT_THROW(ini_->WriteValue(u"S", u"k", u"v"), IOException);
}

}  // namespace
