/// @file
/// Text and formatting.
///
/// What exists so far:
/// - `<calvaron/text/protection.h>` (namespace `Calvaron::Text`): text protection.
///   `StringProtector` (deterministic password-based AES-256, Base64), `StringCipher`
///   (password-based AES-256 with a random IV per message, Base64; digests by name) and
///   `KeystreamCipher` (RC4 keystream XOR in hexadecimal, and a seed-permuted letter
///   substitution). They guard against casual reading only; the built-in password and
///   seed are process-wide settings a program replaces with its own.
///
/// @code
/// std::u16string sealed = Calvaron::Text::StringCipher::Encrypt(u"text", u"password");
/// Calvaron::Text::StringCipher::Decrypt(sealed, u"password");   // u"text"
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/text/exactdecimal.h>
#include <calvaron/text/extensions.h>
#include <calvaron/text/protection.h>
#include <calvaron/text/stringtools.h>
#include <calvaron/text/textutility.h>
#include <calvaron/text/textparsing.h>
#include <calvaron/text/texts.h>
#include <calvaron/text/uniquenames.h>
#include <calvaron/text/urltext.h>
