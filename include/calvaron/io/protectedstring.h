/// @file
/// Protected strings: texts stored encrypted in a binary stream.
///
/// `WriteProtectedString` encrypts a text with `Calvaron::Text::StringCipher` under the
/// protected-string password and writes the Base64 result as a text item (compact
/// length, then the ASCII bytes), the form `BinaryDataReader::ReadString` reads;
/// `ReadProtectedString` reverses it. An empty text is stored as an empty item, not
/// encrypted. The password is a process-wide setting whose default is built into the
/// library, so this keeps texts from casual reading only; a program that needs more sets
/// its own password.
///
/// @code
/// IO::SetProtectedStringPassword(u"my application's own password");
/// WriteProtectedString(writer, u"secret");
/// std::u16string text = ReadProtectedString(reader);
/// @endcode
#pragma once

#include <calvaron/io/binarydatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/export.h>

#include <string>
#include <string_view>

namespace Calvaron::Framework::IO {

/// Reads a text item and decrypts it; an empty item gives the empty text. Errors of
/// the read pass; a text that is not Base64 raises `FormatException`, one that does not
/// decrypt under the password `CryptographicException`.
CALVARON_API std::u16string ReadProtectedString(BinaryDataReader& reader);

/// Encrypts `text` and writes it as a text item in UTF-8, whatever the writer's
/// encoding; an empty text is written as an empty item. Errors of the writer pass.
CALVARON_API void WriteProtectedString(EndianDataWriter& writer, std::u16string_view text);

/// The password of the protected strings: the built-in one unless a program set its
/// own. Safe from any thread.
CALVARON_API std::u16string ProtectedStringPassword();

/// Replaces the protected-string password for the whole process (an atomic swap, safe
/// from any thread). An empty password raises `ArgumentNullException`.
CALVARON_API void SetProtectedStringPassword(std::u16string_view password);

/// The built-in protected-string password, for restoring the default.
CALVARON_API std::u16string_view BuiltInProtectedStringPassword() noexcept;

}  // namespace Calvaron::Framework::IO
