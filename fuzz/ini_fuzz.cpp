// Loads arbitrary bytes as an INI document and saves it: no character other than white
// space at line ends may be lost, and loading and saving the result again must give
// the same bytes.
#include <calvaron/config/inidocument.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Calvaron::Framework;

std::vector<std::uint8_t> Save(const IniDocument& document) {
  auto stream = std::make_shared<IO::MemoryStream>();
  IniWriter writer(stream, document.GetEncoding());
  writer.WriteDocument(document);
  writer.Close();
  return stream->ToArray();
}

std::shared_ptr<IniDocument> Load(const std::vector<std::uint8_t>& bytes) {
  auto stream = std::make_shared<IO::MemoryStream>(bytes);
  IniReader reader(stream);
  return IniDocument::FromReader(reader);
}

// Lines split at CR LF, LF and CR, without white space at their ends. Blank lines at the
// end count: a document keeps them, and whether the text ended with a line break.
std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n' && text[i] != u'\r') continue;
    lines.push_back(TrimEnd(text.substr(start, i - start)));
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::u16string Decode(const std::vector<std::uint8_t>& bytes) {
  auto stream = std::make_shared<IO::MemoryStream>(bytes);
  IO::StreamReader reader(stream);
  return reader.ReadToEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  // The first byte picks a few settings, so quoting and grouping are fuzzed too.
  IniSettingsSnapshot settings;
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  if (mode & 1) settings.SetQuoteChar(u'"');
  if (mode & 2) settings.Set(IniFlags::GroupElements, false);
  if (mode & 4) settings.Set(IniFlags::AllowInlineComments, false);
  if (mode & 8) settings.Set(IniFlags::AllowTextOnTheRight, false);
  IniSettings::SetCurrent(settings);

  const std::vector<std::uint8_t> input(data, data + size);
  const auto document = Load(input);
  const auto first = Save(*document);

  // Quoting rewrites unquoted values and dropping text on the right loses text, both by
  // design; every other combination keeps every line.
  if (!(mode & 1) && !(mode & 8) && Lines(Decode(input)) != Lines(Decode(first))) std::abort();

  const auto second = Save(*Load(first));
  if (second != first) std::abort();
  return 0;
}
