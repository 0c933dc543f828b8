/*
 * Tests of the ini file object that IniFileFactory::Create returns, run against real files on
 * disk. The fixture gives each test its own empty directory and an object bound to test.ini in it;
 * that file does not exist until Put or WriteValue creates it. Put and Get go around the object
 * and move raw bytes, so one side of a check does not depend on the code being tested. Reads
 * through the object see what Put wrote without any reload call.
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
    std::random_device random;
    directory_ = fs::temp_directory_path() / ("calvaron-profileini-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(random()));
    fs::create_directory(directory_);
    ini_ = IniFileFactory::Create(FromUtf8((directory_ / "test.ini").string()));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  // Replaces the whole file. The temporary stream is destroyed at the end of the statement, which
  // flushes and closes it before the next read; binary mode keeps each line feed a single byte.
  void Put(const std::string& content) const {
    std::ofstream(directory_ / "test.ini", std::ios::binary) << content;
  }
  std::string Get() const {
    std::ifstream in(directory_ / "test.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path directory_;
  std::shared_ptr<IIniFile> ini_;
};

// The working directory is changed only around Create: the path must be resolved there and then,
// with sub/.. folded away although no directory sub exists.
TEST_F(ProfileIniFile, ResolvesRelativePathsWhenGiven) {
  const fs::path previous = fs::current_path();
  fs::current_path(directory_);
  const std::shared_ptr<IIniFile> ini = IniFileFactory::Create(u"sub/../rel.ini");
  fs::current_path(previous);
  EXPECT_EQ(ini->Path(), FromUtf8((directory_ / "rel.ini").string()));
  ini->WriteValue(u"S", u"k", u"v");  // lands beside the test file, not in the new cwd
  EXPECT_TRUE(fs::exists(directory_ / "rel.ini"));
  ini->SetPath(FromUtf8((directory_ / "other.ini").string()));
  // rel.ini holds this key by now, so getting the default shows that reads follow the new path to
  // the absent other.ini.
  EXPECT_EQ(ini->GetString(u"S", u"k", u"none"), u"none");
  EXPECT_THROW(IniFileFactory::Create(u""), ArgumentException);
  // The explicit length keeps the null character inside the view; built from the bare literal it
  // would end after the a.
  EXPECT_THROW(ini->SetPath(std::u16string_view(u"a\0b", 3)), ArgumentException);
}

// The setter stores its value as it is given: a relative path stays relative.
TEST_F(ProfileIniFile, PathSetterStoresTheValueUnchanged) {
  const std::shared_ptr<IIniFile> ini = IniFileFactory::Create(u"start.ini");
  ini->SetPath(u"sub/../rel.ini");
  EXPECT_EQ(ini->Path(), u"sub/../rel.ini");
  ini->SetPath(u"");
  EXPECT_EQ(ini->Path(), u"");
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
  EXPECT_EQ(ini_->GetString(u"S", u"text"), u"hello world");
  EXPECT_EQ(ini_->GetString(u"S", u"missing"), u"");
  EXPECT_EQ(ini_->GetString(u"S", u"missing", u"fallback"), u"fallback");
  EXPECT_EQ(ini_->GetInt32(u"S", u"int"), -42);
  EXPECT_EQ(ini_->GetInt32(u"S", u"missing"), 0);
  EXPECT_EQ(ini_->GetInt32(u"S", u"missing", 5), 5);
  EXPECT_EQ(ini_->GetInt16(u"S", u"int", 1), -42);
  EXPECT_EQ(ini_->GetInt16(u"S", u"missing", -7), -7);
  // 40000 is above the 16-bit maximum of 32767, and the default does not stand in for a value that
  // is out of range.
  EXPECT_THROW(ini_->GetInt16(u"S", u"big", 0), OverflowException);
  EXPECT_EQ(ini_->GetDouble(u"S", u"half", 9), 0.5);
  EXPECT_EQ(ini_->GetDouble(u"S", u"exp", 9), -1.25e-3);
  EXPECT_EQ(ini_->GetDouble(u"S", u"empty", 9), 9);
  EXPECT_EQ(ini_->GetDouble(u"S", u"missing", 9), 9);
  EXPECT_THROW(ini_->GetDouble(u"S", u"bad", 0), FormatException);
  EXPECT_THROW(ini_->GetDouble(u"S", u"text", 0), FormatException);
  // 1e999 exceeds the largest double, about 1.8e308; it is reported as overflow, not returned as
  // infinity.
  EXPECT_THROW(ini_->GetDouble(u"S", u"huge", 0), OverflowException);
}

// Floating-point values are written in the general form with at most 15 (double) or 7
// (float) significant digits.
TEST_F(ProfileIniFile, WritesFloatingPointInTheGeneralForm) {
  const struct {
    double value;
    const char16_t* text;
  } doubles[] = {
      {0.5, u"0.5"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3.0, u"0.333333333333333"},
      {123456789.123456789, u"123456789.123457"},
      {1e20, u"1E+20"},
      {-1e-300, u"-1E-300"},
      {std::numeric_limits<double>::infinity(), u"Infinity"},
      {-std::numeric_limits<double>::infinity(), u"-Infinity"},
  };
  // Rounding to 15 digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 and comes out as
  // 0.3. In 123456789.123456789 nine digits stand before the point, so six remain after it.
  for (const auto& d : doubles) {
    ini_->WriteValue(u"N", u"d", d.value);
    EXPECT_EQ(ini_->GetString(u"N", u"d"), d.text);
  }
  ini_->WriteValue(u"N", u"d", 0.5);
  EXPECT_EQ(ini_->GetDouble(u"N", u"d", 0), 0.5);
  ini_->WriteValue(u"N", u"d", std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(ini_->GetDouble(u"N", u"d", 0)));
  // 16777217 needs 25 bits and a float has 24, so the literal is already 16777216; seven digits of
  // that give 1.677722E+07.
  const struct {
    float value;
    const char16_t* text;
  } floats[] = {{0.1f, u"0.1"}, {1.0f / 3.0f, u"0.3333333"}, {16777217.0f, u"1.677722E+07"}};
  for (const auto& f : floats) {
    ini_->WriteValue(u"N", u"f", f.value);
    EXPECT_EQ(ini_->GetString(u"N", u"f"), f.text);
  }
  ini_->WriteValue(u"N", u"i", std::int32_t{-2147483647 - 1});
  EXPECT_EQ(ini_->GetInt32(u"N", u"i"), -2147483647 - 1);
  ini_->WriteValue(u"N", u"s", std::int16_t{-32768});
  EXPECT_EQ(ini_->GetInt16(u"N", u"s", 0), -32768);
}

TEST_F(ProfileIniFile, ListsSectionsKeysAndEntries) {
  EXPECT_EQ(ini_->GetSectionNames(), Texts{});
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{});
  Put("[One]\n"
      "a=1\n"
      "b=x=y\n"
      "A=2\n"
      "[Two]\n"
      "c=\n");
  EXPECT_EQ(ini_->GetSectionNames(), (Texts{u"One", u"Two"}));
  // Section names match without regard to case, and the key list merges A into the earlier a,
  // although the entry list below keeps both.
  EXPECT_EQ(ini_->GetKeyNames(u"one"), (Texts{u"a", u"b"}));
  const IniSectionEntries entries = ini_->GetSectionValuesAsList(u"One");
  EXPECT_EQ(entries, (IniSectionEntries{{u"a", u"1"}, {u"b", u"x=y"}, {u"A", u"2"}}));
  // Keys compare exactly: "a" and "A" are two keys.
  const IniSectionValues values = ini_->GetSectionValues(u"One");
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(values.at(u"a"), u"1");
  EXPECT_EQ(values.at(u"A"), u"2");
  EXPECT_EQ(values.at(u"b"), u"x=y");
  EXPECT_EQ(values.count(u"B"), 0u);
  EXPECT_EQ(ini_->GetSectionValuesAsList(u"Two"), (IniSectionEntries{{u"c", u""}}));
  Put("[D]\nk=first\nk=second\n");
  EXPECT_EQ(ini_->GetSectionValues(u"D"), (IniSectionValues{{u"k", u"first"}}));  // first wins
}

TEST_F(ProfileIniFile, WritesAndDeletes) {
  ini_->WriteValue(u"S", u"empty", std::u16string_view());
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{u"empty"});
  ini_->DeleteKey(u"S", u"empty");
  EXPECT_EQ(ini_->GetKeyNames(u"S"), Texts{});
  ini_->WriteValue(u"S", u"k", u"v");
  ini_->WriteValue(u"T", u"k", 3);
  ini_->DeleteSection(u"S");
  EXPECT_EQ(ini_->GetSectionNames(), Texts{u"T"});
  EXPECT_EQ(Get(), "[T]\nk=3\n");
  // A line break in a value, section or key would start a new line in the file, so it is refused;
  // the unchanged bytes at the end show that nothing was written first.
  EXPECT_THROW(ini_->WriteValue(u"T", u"k", u"a\nb=c"), ArgumentException);
  EXPECT_THROW(ini_->WriteValue(u"T\n[U]", u"k", 1), ArgumentException);
  EXPECT_THROW(ini_->DeleteKey(u"T", u"k\r"), ArgumentException);
  EXPECT_EQ(Get(), "[T]\nk=3\n");
}

TEST_F(ProfileIniFile, FileErrorsReachTheCaller) {
  ini_->SetPath(FromUtf8((directory_ / "missing" / "x.ini").string()));
  EXPECT_EQ(ini_->GetString(u"S", u"k", u"d"), u"d");
  // Reading below a directory that does not exist gives the default, but writing does not create
  // the directory and throws.
  EXPECT_THROW(ini_->WriteValue(u"S", u"k", u"v"), IOException);
}

}  // namespace
