// calvaron-ini: reads and edits INI files in place; every line the command does not
// change is written back as it was read (see `--help` for the few exceptions).
//
// Exit status: 0 done, 1 section or key not found, 2 wrong use, 3 an error (the file
// could not be read or written, or it is not a text file in the chosen encoding).
#include <calvaron/config.h>
#include <calvaron/version.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Calvaron::Framework;

// Goes to stdout with status 0 for `--help`, and to stderr behind a problem line when Usage prints
// it. It repeats the exit statuses returned by Usage, NotFound and Refuse, so a change to one of
// those belongs here too.
constexpr const char* HelpText =
    "usage: calvaron-ini [OPTIONS] COMMAND FILE [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  get FILE SECTION [KEY]      print the value of KEY (the first one if it repeats),\n"
    "                              or every KEY=VALUE line of SECTION\n"
    "  get --all FILE SECTION KEY  print every value of a key that repeats, one per line\n"
    "  set FILE SECTION KEY VALUE  set the value, adding the section or the key if needed\n"
    "  delete FILE SECTION [KEY]   delete the key, or the whole section\n"
    "  sections FILE               print the section names, one per line\n"
    "  keys FILE SECTION           print the key names of SECTION, one per line\n"
    "\n"
    "Options:\n"
    "  --comment TEXT          a comment string; repeat for several. Default: \";\" and \"#\"\n"
    "  --no-inline-comments    a comment string inside a key or section line is part of\n"
    "                          it. By default \";\" or \"#\" anywhere in a line starts a\n"
    "                          comment, so \"Categories=Utility;Editor;\" reads \"Utility\":\n"
    "                          use this option (or --comment \"#\") for such files\n"
    "  --ignore-case           find sections and keys whatever their case\n"
    "  --encoding NAME         the file's encoding when it has no byte-order mark:\n"
    "                          utf-8 (default), utf-16, utf-16BE, iso-8859-1, us-ascii\n"
    "  --help                  print this text\n"
    "  --version               print the version\n"
    "\n"
    "A file that holds NUL bytes or bytes that are not valid in its encoding is refused,\n"
    "so binary files are never rewritten. Line ends (LF or CR LF), the byte-order mark\n"
    "and the encoding are kept.\n"
    "\n"
    "Exit status: 0 done, 1 section or key not found, 2 wrong use, 3 an error.\n";

struct Options {
  std::vector<std::u16string> comments;
  // While this is false, ApplySettings leaves the comment strings of the current settings as they
  // are.
  bool commentsGiven = false;
  bool inlineComments = true;
  bool ignoreCase = false;
  bool all = false;
  std::u16string encoding = u"utf-8";
  // The words that are not options, in their order: `set a.ini S K V` gives five entries, so the
  // counts in Run include the command and the file.
  std::vector<std::string> arguments;
};

// Returns the status so that a caller can print and leave in one statement. The problem is passed
// as a `%s` argument, never as the format, so a percent sign in a user's word is printed as it is.
int Usage(const char* problem) {
  std::fprintf(stderr, "calvaron-ini: %s\n%s", problem, HelpText);
  return 2;
}

int NotFound(const std::string& what) {
  std::fprintf(stderr, "calvaron-ini: %s not found\n", what.c_str());
  return 1;
}

// The message promises an untouched file, so this may only be called before a Save; Run calls it
// right after decoding.
int Refuse(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "calvaron-ini: %s: %s; the file is left unchanged\n", file.c_str(),
               why.c_str());
  return 3;
}

// Reads the options; returns an exit status when the program is done already.
std::optional<int> ParseOptions(const std::vector<std::string>& args, Options& options) {
  // Options may stand before, between or after the command's words. Parsing stops at the first
  // `--help`, `--version` or error, so whatever follows is not looked at.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(HelpText, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("calvaron-ini %s\n", CALVARON_VERSION);
      return 0;
    }
    if (arg == "--comment" || arg == "--encoding") {
      if (i + 1 == args.size()) return Usage((arg + " needs a value").c_str());
      // `++i` makes the loop pass over the value, whatever it looks like. `arg` still refers to
      // the option's name, which the test below relies on.
      const std::u16string value = FromUtf8(args[++i]);
      if (arg == "--encoding") {
        options.encoding = value;
      } else {
        options.comments.push_back(value);
        options.commentsGiven = true;
      }
    } else if (arg == "--no-inline-comments") {
      options.inlineComments = false;
    } else if (arg == "--ignore-case") {
      options.ignoreCase = true;
    } else if (arg == "--all") {
      // A lone "-" counts as an ordinary argument; a longer word with a leading dash must be a
      // known option, so `-5` as a VALUE ends in status 2.
      options.all = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      options.arguments.push_back(arg);
    }
  }
  return std::nullopt;
}

// Must run before the document is parsed: Parse is handed only the text, so the options reach it
// through the current settings.
void ApplySettings(const Options& options) {
  // Works on a copy; nothing changes for the library until SetCurrent puts the finished copy in
  // place.
  IniSettingsSnapshot settings = *IniSettings::Current();
  // Runs of comment lines stay separate lines, so that an edit rewrites no comment.
  settings.Set(IniFlags::GroupElements, false);
  if (options.commentsGiven) settings.SetCommentChars(options.comments);
  settings.Set(IniFlags::AllowInlineComments, options.inlineComments);
  settings.Set(IniFlags::CaseSensitive, !options.ignoreCase);
  IniSettings::SetCurrent(settings);
}

// The text of the file in its encoding (a byte-order mark decides over `fallback`), or
// the reason it is not a text file that can be rewritten safely.
struct Decoded {
  std::u16string text;
  // Not owned: it points to the detected encoding or to the caller's `fallback`, which must
  // outlive this result.
  const IO::Encoding* encoding = nullptr;
  // Empty when the text may be used; callers test it before they touch `text`.
  std::string problem;
};

// Decodes the bytes behind the byte-order mark, then encodes the text again and compares. NULs are
// looked for in the decoded text, not in the bytes, so UTF-16, where "A" is the bytes 41 00 or 00
// 41, is not refused for its zero bytes.
Decoded Decode(const std::vector<std::uint8_t>& bytes, const IO::Encoding& fallback) {
  Decoded result;
  // Stays 0 without a mark, so the whole input is the body; a UTF-8 mark (EF BB BF) makes it 3 and
  // the body starts at the fourth byte.
  int preamble = 0;
  const IO::Encoding* detected = IO::Encoding::DetectByteOrderMark(bytes, preamble);
  result.encoding = detected != nullptr ? detected : &fallback;
  const std::span<const std::uint8_t> body = std::span(bytes).subspan(preamble);
  result.text = result.encoding->GetString(body);
  // The decoders never fail: a text that does not encode back to the same bytes held
  // bytes that are not valid in the encoding.
  if (result.encoding->GetBytes(result.text) != std::vector<std::uint8_t>(body.begin(), body.end()))
    result.problem = "it holds bytes that are not valid " + ToUtf8(result.encoding->WebName()) +
                     " (choose the encoding with --encoding)";
  else if (result.text.find(u'\0') != std::u16string::npos)
    result.problem = "it holds NUL bytes, so it is not a text file";
  return result;
}

// Checks the command's form and the encoding name before it opens the file, then decodes, parses
// and carries out one command. Only `set` and `delete` reach a Save.
int Run(const Options& options) {
  const std::vector<std::string>& args = options.arguments;
  if (args.size() < 2) return Usage("a command and a file are needed");
  const std::string& command = args[0];
  const std::size_t count = args.size();
  // Guards the indexing below: once this holds, `args[2]` to `args[4]` exist wherever a command
  // reads them. `get FILE S K` counts 4, the only count `--all` accepts.
  const bool known = (command == "get" && (options.all ? count == 4 : (count == 3 || count == 4))) ||
                     (command == "set" && count == 5) ||
                     (command == "delete" && (count == 3 || count == 4)) ||
                     (command == "sections" && count == 2) || (command == "keys" && count == 3);
  if (!known) return Usage(("wrong use of " + command).c_str());
  if (options.all && command != "get") return Usage("--all belongs to get");

  const IO::Encoding* fallback = IO::Encoding::FindEncoding(options.encoding);
  if (fallback == nullptr) return Usage(("unknown encoding " + ToUtf8(options.encoding)).c_str());
  ApplySettings(options);

  const std::u16string file = FromUtf8(args[1]);
  // Only `set` may create the file; reading or deleting from a missing file is an error.
  std::shared_ptr<IniDocument> document;
  if (IO::File::Exists(file)) {
    const Decoded decoded = Decode(IO::File::ReadAllBytes(file), *fallback);
    if (!decoded.problem.empty()) return Refuse(args[1], decoded.problem);
    document = IniDocument::Parse(decoded.text);
    // Save receives only the path, so the document itself has to carry the encoding that was
    // detected.
    document->SetEncoding(*decoded.encoding);
  } else if (command == "set") {
    document = IniDocument::Parse(u"");
    document->SetEncoding(*fallback);
  } else {
    return NotFound("file " + args[1]);
  }

  if (command == "sections") {
    for (const auto& section : document->Sections())
      if (!section->IsNameless()) std::printf("%s\n", ToUtf8(section->Name()).c_str());
    return 0;
  }
  const std::u16string sectionName = FromUtf8(args[2]);
  // Handled before the lookup below, which would end in "not found" for a section that `set` is
  // meant to add.
  if (command == "set") {
    (*document)[sectionName]->SetValue(FromUtf8(args[3]), FromUtf8(args[4]));
    document->Save(file);
    return 0;
  }
  auto section = document->FindSection(sectionName);
  if (!section) return NotFound("section [" + args[2] + "]");

  if (command == "keys") {
    for (const auto& key : section->GetKeys()) std::printf("%s\n", ToUtf8(key).c_str());
    return 0;
  }
  if (command == "get") {
    // The test of Kind is what makes the static_cast valid; other elements, such as comments, are
    // passed over.
    const auto keyValues = [&](auto&& each) {
      for (const auto& element : section->Elements())
        if (element->Kind() == IniElementKind::KeyValue)
          each(static_cast<const IniKeyValue&>(*element));
    };
    if (count == 3) {
      keyValues([](const IniKeyValue& key) {
        std::printf("%s=%s\n", ToUtf8(key.Key()).c_str(), ToUtf8(key.Value()).c_str());
      });
      return 0;
    }
    const std::u16string keyName = FromUtf8(args[3]);
    if (options.all) {
      bool found = false;
      keyValues([&](const IniKeyValue& key) {
        // This loop compares names itself instead of asking the section, so it has to apply
        // `--ignore-case` on its own.
        const bool same = options.ignoreCase ? EqualsIgnoreCase(key.Key(), keyName)
                                             : key.Key() == keyName;
        if (!same) return;
        found = true;
        std::printf("%s\n", ToUtf8(key.Value()).c_str());
      });
      // A key with an empty value still counts as found: it prints an empty line and gives 0.
      return found ? 0 : NotFound("key " + args[3]);
    }
    const auto value = section->GetValue(keyName);
    if (!value) return NotFound("key " + args[3]);
    std::printf("%s\n", ToUtf8(*value).c_str());
    return 0;
  }
  // Only `delete` gets this far: four words name a key, three the whole section.
  if (count == 4) {
    // Leaves before the Save, so a key that is not there causes no rewrite of the file.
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
    Options options;
    // Tests whether a status is present, not its value, so the 0 of `--help` ends the program too.
    if (const auto done = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options))
      return *done;
    return Run(options);
  } catch (const std::exception& error) {
    // Exceptions thrown while reading, parsing or saving end here as status 3.
    std::fprintf(stderr, "calvaron-ini: %s\n", error.what());
    return 3;
  }
}
