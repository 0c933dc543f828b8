/// @file
/// Identifiers for entities: four interchangeable 128-bit identifier generators behind
/// `IGuidGenerator`, the process-wide default generator, and `IdentifiedObject`, a small
/// base class for objects identified by a text.
///
/// - `RandomGuidGenerator`: random identifiers (version 4).
/// - `SystemSequentialGuidGenerator`: the system's time-based identifiers, which sort
///   close together when made one after another; the empty identifier when the system
///   call fails.
/// - `SequentialGuidGenerator`: the same identifiers with the first eight bytes
///   reordered so that the text form shows them in their stored order; raises
///   `OperatingSystemException` when the system call fails.
/// - `TimeOrderedGuidGenerator`: random identifiers whose last six bytes carry the local
///   date and time, so that identifiers compared by their last bytes follow creation time.
///
/// @code
/// using namespace Calvaron::ObjectModel;
/// Guid id = GuidGenerators::NewGuid();                   // never the empty identifier
/// GuidGenerators::SetDefaultGenerator(std::make_shared<TimeOrderedGuidGenerator>());
///
/// class Customer : public IdentifiedObject { ... };
/// auto customer = std::make_shared<Customer>();
/// customer->EnsureID();                                  // a new random text identifier
/// bool same = customer->IsID(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301");  // ignores case
/// @endcode
///
/// Everything here depends only on the runtime layer, so that lower layers (the
/// collections) can look objects up by identifier.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/typeregistration.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Calvaron::ObjectModel {

using Framework::Guid;

/// An operating-system call failed. Carries the system's error code (`errno` on POSIX
/// systems; 0 when the call reported failure without one).
class CALVARON_API OperatingSystemException : public Framework::SystemException {
 public:
  /// An error with the default message and error code 0.
  OperatingSystemException();
  /// An error with the system's code and a message made from it.
  explicit OperatingSystemException(int errorCode);
  /// An error with the system's code, `message` (kept unchanged) and an inner error.
  OperatingSystemException(int errorCode, std::u16string message,
                           std::exception_ptr inner = nullptr);
  ~OperatingSystemException() override;
  OperatingSystemException(const OperatingSystemException&) = default;
  OperatingSystemException& operator=(const OperatingSystemException&) = default;

  /// The system's error code.
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_ = 0;
};

/// A source of 128-bit identifiers. Implementations used as the default generator
/// (`GuidGenerators`) must be safe to call from any thread; those of the library are.
class CALVARON_API IGuidGenerator {
 public:
  virtual ~IGuidGenerator() = default;

  /// A new identifier. What happens when it cannot be made is the generator's rule.
  virtual Guid Generate() = 0;
  /// Whether the generator works on the machine it runs on.
  virtual bool Support() const = 0;

 protected:
  IGuidGenerator() = default;
  IGuidGenerator(const IGuidGenerator&) = default;
  IGuidGenerator& operator=(const IGuidGenerator&) = default;
};

/// Random identifiers (version 4) from the operating system's random source.
/// Thread-safe.
class CALVARON_API RandomGuidGenerator final : public IGuidGenerator {
 public:
  /// A new random identifier. Raises `CryptographicException` when the random source
  /// cannot be read.
  Guid Generate() override;
  /// Always true.
  bool Support() const override;
};

/// What a system sequential generator hands out when its system call fails.
enum class SequentialFallback {
  /// The empty identifier.
  Empty,
  /// A random identifier (version 4), so the caller never sees the empty identifier.
  Random,
};

/// The system's time-based identifiers in the 16-byte layout of `Guid`: consecutive
/// identifiers share most of their bytes and sort close together. Thread-safe.
///
/// The system call is libuuid's time-based function. It cannot fail; a subclass that
/// replaces `CreateSequential` may report failure, and `Generate` then hands out the
/// empty identifier, or a random one when the generator was made with
/// `SequentialFallback::Random` (as the initial default generator is).
class CALVARON_API SystemSequentialGuidGenerator : public IGuidGenerator {
 public:
  /// A generator that hands out `fallback` when the system call fails.
  explicit SystemSequentialGuidGenerator(
      SequentialFallback fallback = SequentialFallback::Empty) noexcept
      : fallback_(fallback) {}

  /// The system's identifier as the system lays it out; on failure the empty identifier
  /// or a random one, as chosen at construction.
  Guid Generate() override;
  /// True: the system has a time-based identifier function.
  bool Support() const override;
  /// What `Generate` hands out when the system call fails.
  SequentialFallback Fallback() const noexcept { return fallback_; }

  /// One identifier from the system's time-based function, fields little-endian as in
  /// `Guid`'s 16-byte form. Returns true: libuuid's time-based function always makes
  /// one (without a uuidd daemon its clock sequence is random rather than shared
  /// between processes). Thread-safe.
  static bool CreateSystemSequential(std::array<std::uint8_t, 16>& bytes) noexcept;

 protected:
  /// The system call behind `Generate`; `CreateSystemSequential` unless overridden
  /// (test doubles replace it).
  virtual bool CreateSequential(std::array<std::uint8_t, 16>& bytes);

 private:
  SequentialFallback fallback_;
};

/// The system's time-based identifiers with the first eight bytes reordered: bytes 0-3
/// reversed, 4-5 swapped, 6-7 swapped, 8-15 unchanged, so that the text form shows the
/// system's first eight bytes in their stored order. Thread-safe.
class CALVARON_API SequentialGuidGenerator : public IGuidGenerator {
 public:
  /// The reordered identifier. Raises `OperatingSystemException` with the error code
  /// (errno) when the system call reports failure.
  Guid Generate() override;
  /// True: the system has a time-based identifier function.
  bool Support() const override;

 protected:
  /// The system call behind `Generate`; `SystemSequentialGuidGenerator::
  /// CreateSystemSequential` unless overridden (test doubles replace it).
  virtual bool CreateSequential(std::array<std::uint8_t, 16>& bytes);
};

/// Random identifiers whose bytes 10-15 carry the current local date and time: bytes
/// 10-11 the low 16 bits of the whole days since 1900-01-01, bytes 12-15 the time of
/// day in units of about 1/300 s, both most significant byte first. The time comes
/// from `Clock::UtcNow()` (replaceable in tests) in local time. Thread-safe.
class CALVARON_API TimeOrderedGuidGenerator final : public IGuidGenerator {
 public:
  /// A new time-ordered identifier. Raises `CryptographicException` when the random
  /// source cannot be read.
  Guid Generate() override;
  /// Always true.
  bool Support() const override;
};

/// The process-wide default generator. Reading and replacing it are safe from any
/// thread; a generator obtained stays valid after it is replaced.
class CALVARON_API GuidGenerators final {
 public:
  GuidGenerators() = delete;

  /// The default generator; at start a `SystemSequentialGuidGenerator` with the random
  /// fallback, so it never hands out the empty identifier.
  static std::shared_ptr<IGuidGenerator> DefaultGenerator();
  /// Replaces the default generator. Raises `ArgumentNullException` for a null pointer.
  static void SetDefaultGenerator(std::shared_ptr<IGuidGenerator> generator);
  /// An identifier from the default generator; when that gives the empty identifier, a
  /// random one instead. Errors of the generator propagate.
  static Guid NewGuid();
};

/// Text identifiers.
class CALVARON_API IdentifierUtility final {
 public:
  IdentifierUtility() = delete;

  /// The text form (36 characters, lower case) of a new random identifier. `type` names
  /// the kind of object the identifier is for; it does not change the result.
  static std::u16string NewID(const Framework::Type& type);
  /// Whether the two identifiers are equal, letter case counting; two absent identifiers
  /// are equal.
  static bool SameID(std::optional<std::u16string_view> a,
                     std::optional<std::u16string_view> b) noexcept;
};

/// Base class of objects identified by a text identifier. Single-threaded, like the
/// domain objects built on it.
class CALVARON_API IdentifiedObject : public Framework::Object {
 public:
  IdentifiedObject() = default;
  ~IdentifiedObject() override;

  /// The identifier; absent at start.
  std::optional<std::u16string> ID;

  /// Whether `text` is present and not empty.
  static bool IsValidID(std::optional<std::u16string_view> text) noexcept;
  /// Whether `ID` is valid (`IsValidID(ID)`).
  bool HasID() const noexcept { return IsValidID(ID); }
  /// Whether `ID` equals `text`, ignoring letter case; an absent `ID` equals only an
  /// absent text.
  bool IsID(std::optional<std::u16string_view> text) const noexcept;
  /// Gives the object a new identifier (`IdentifierUtility::NewID` of its type),
  /// replacing any it had.
  void NewID();
  /// `NewID()` when the object has no valid identifier; otherwise keeps it.
  void EnsureID();
};

CALVARON_TYPE(IdentifiedObject, u"Calvaron.ObjectModel.IdentifiedObject") {
  // A property over the public field, so that both object serializers keep it.
  type.Attributes(Framework::SerializableAttribute()).Property(u"ID", &IdentifiedObject::ID);
}

}  // namespace Calvaron::ObjectModel
