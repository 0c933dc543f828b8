#include <calvaron/io/protectedstring.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/snapshot.h>
#include <calvaron/text/protection.h>

#include <climits>
#include <memory>

namespace Calvaron::Framework::IO {

namespace {

constexpr std::u16string_view BuiltInPassword = u"Calvaron.Framework.ProtectedString";

// An immutable snapshot swapped atomically, so readers on any thread see either the
// old or the new password.
Snapshot<std::u16string>& PasswordSetting() {
  static Snapshot<std::u16string> setting{std::u16string(BuiltInPassword)};
  return setting;
}

}  // namespace

std::u16string ReadProtectedString(BinaryDataReader& reader) {
  const std::u16string text = reader.ReadString();
  if (text.empty()) return text;
  return Text::StringCipher::Decrypt(text, *PasswordSetting().Get());
}

void WriteProtectedString(EndianDataWriter& writer, std::u16string_view text) {
  std::u16string sealed =
      text.empty() ? std::u16string() : Text::StringCipher::Encrypt(text, *PasswordSetting().Get());
  // Base64 is ASCII: its UTF-8 bytes are its characters, whatever the writer encodes with.
  std::vector<std::uint8_t> bytes(sealed.begin(), sealed.end());
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    throw ArgumentOutOfRangeException(u"text", u"The protected text is too long.");
  writer.WriteCompactInt32(static_cast<int>(bytes.size()));
  writer.Write(std::span<const std::uint8_t>(bytes));
}

std::u16string ProtectedStringPassword() { return *PasswordSetting().Get(); }

void SetProtectedStringPassword(std::u16string_view password) {
  if (password.empty()) throw ArgumentNullException(u"password");
  PasswordSetting().Set(std::u16string(password));
}

std::u16string_view BuiltInProtectedStringPassword() noexcept { return BuiltInPassword; }

}  // namespace Calvaron::Framework::IO
