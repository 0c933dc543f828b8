#include <calvaron/objectmodel/identifiers.h>

#include <calvaron/platform/clock.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/timespan.h>

#include <uuid/uuid.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace Calvaron::ObjectModel {

using Framework::ArgumentNullException;
using Framework::DateTime;
using Framework::DateTimeKind;
using Framework::TimeSpan;

// --- OperatingSystemException ----------------------------------------------------------

namespace {

std::u16string SystemErrorMessage(int errorCode) {
  return u"An operating-system call failed (error " + Framework::ToText(errorCode) + u").";
}

}  // namespace

OperatingSystemException::OperatingSystemException()
    : SystemException(u"An operating-system call failed.") {}

OperatingSystemException::OperatingSystemException(int errorCode)
    : SystemException(SystemErrorMessage(errorCode)), errorCode_(errorCode) {}

OperatingSystemException::OperatingSystemException(int errorCode, std::u16string message,
                                                   std::exception_ptr inner)
    : SystemException(std::move(message), std::move(inner)), errorCode_(errorCode) {}

OperatingSystemException::~OperatingSystemException() = default;

// --- Generators ------------------------------------------------------------------------

Guid RandomGuidGenerator::Generate() { return Guid::NewGuid(); }

bool RandomGuidGenerator::Support() const { return true; }

bool SystemSequentialGuidGenerator::CreateSystemSequential(
    std::array<std::uint8_t, 16>& bytes) noexcept {
  // libuuid writes its fields most significant byte first (RFC 4122 order); the
  // identifier's 16-byte form keeps the first three fields little-endian, so they are
  // reversed here. The text form then matches the one libuuid prints.
  //
  // libuuid reports "not made safely" whenever no uuidd daemon coordinates the clock
  // sequence between processes, which is the normal state of most machines. The value
  // is still a well-formed time-based identifier with a random clock sequence, so the
  // stand-in takes it; refusing it would make the sequential generators never work.
  uuid_t raw;
  uuid_generate_time(raw);
  bytes = {raw[3], raw[2],  raw[1],  raw[0],  raw[5],  raw[4],  raw[7],  raw[6],
           raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]};
  return true;
}

Guid SystemSequentialGuidGenerator::Generate() {
  std::array<std::uint8_t, 16> bytes{};
  if (CreateSequential(bytes)) return Guid(bytes);
  return fallback_ == SequentialFallback::Random ? Guid::NewGuid() : Guid();
}

bool SystemSequentialGuidGenerator::Support() const { return true; }

bool SystemSequentialGuidGenerator::CreateSequential(std::array<std::uint8_t, 16>& bytes) {
  return CreateSystemSequential(bytes);
}

Guid SequentialGuidGenerator::Generate() {
  std::array<std::uint8_t, 16> b{};
  errno = 0;
  if (!CreateSequential(b)) {
    const int code = errno;
    throw OperatingSystemException(
        code, u"The system could not make a sequential identifier (error " +
                  Framework::ToText(code) + u").");
  }
  const std::array<std::uint8_t, 16> c = {b[3], b[2],  b[1],  b[0],  b[5],  b[4],
                                          b[7], b[6],  b[8],  b[9],  b[10], b[11],
                                          b[12], b[13], b[14], b[15]};
  return Guid(c);
}

bool SequentialGuidGenerator::Support() const { return true; }

bool SequentialGuidGenerator::CreateSequential(std::array<std::uint8_t, 16>& bytes) {
  return SystemSequentialGuidGenerator::CreateSystemSequential(bytes);
}

Guid TimeOrderedGuidGenerator::Generate() {
  auto g = Guid::NewGuid().ToByteArray();
  const DateTime now = Framework::Clock::UtcNow().ToLocalTime();
  const DateTime base(1900, 1, 1, DateTimeKind::Local);
  // Whole days, truncated toward zero; before 1900 the count is negative and its low
  // 16 bits are written as they are.
  const std::int64_t days = (now.Ticks() - base.Ticks()) / TimeSpan::TicksPerDay;
  // One unit is about 1/300 s; the divisor is the one the stored form has always used,
  // so a day has 25,920,002 units.
  const double milliseconds =
      static_cast<double>(now.TimeOfDay().Ticks()) / TimeSpan::TicksPerMillisecond;
  const auto units = static_cast<std::int64_t>(milliseconds / 3.333333);
  const auto d = static_cast<std::uint16_t>(days);
  const auto m = static_cast<std::uint32_t>(units);
  g[10] = static_cast<std::uint8_t>(d >> 8);
  g[11] = static_cast<std::uint8_t>(d);
  g[12] = static_cast<std::uint8_t>(m >> 24);
  g[13] = static_cast<std::uint8_t>(m >> 16);
  g[14] = static_cast<std::uint8_t>(m >> 8);
  g[15] = static_cast<std::uint8_t>(m);
  return Guid(g);
}

bool TimeOrderedGuidGenerator::Support() const { return true; }

// --- GuidGenerators --------------------------------------------------------------------

namespace {

struct DefaultGeneratorSlot {
  std::mutex mutex;
  std::shared_ptr<IGuidGenerator> generator =
      std::make_shared<SystemSequentialGuidGenerator>(SequentialFallback::Random);
};

DefaultGeneratorSlot& DefaultSlot() {
  // Never destroyed, so identifiers can still be made while other statics are torn down.
  static auto* slot = new DefaultGeneratorSlot();
  return *slot;
}

}  // namespace

std::shared_ptr<IGuidGenerator> GuidGenerators::DefaultGenerator() {
  auto& slot = DefaultSlot();
  std::lock_guard lock(slot.mutex);
  return slot.generator;
}

void GuidGenerators::SetDefaultGenerator(std::shared_ptr<IGuidGenerator> generator) {
  if (!generator) throw ArgumentNullException(u"generator");
  auto& slot = DefaultSlot();
  std::unique_lock lock(slot.mutex);
  slot.generator.swap(generator);
  lock.unlock();
  // The previous generator is released here, outside the lock.
}

Guid GuidGenerators::NewGuid() {
  const Guid id = DefaultGenerator()->Generate();
  return id.IsEmpty() ? Guid::NewGuid() : id;
}

// --- Text identifiers ------------------------------------------------------------------

std::u16string IdentifierUtility::NewID(const Framework::Type& /*type*/) {
  return Guid::NewGuid().ToString();
}

bool IdentifierUtility::SameID(std::optional<std::u16string_view> a,
                               std::optional<std::u16string_view> b) noexcept {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

IdentifiedObject::~IdentifiedObject() = default;

bool IdentifiedObject::IsValidID(std::optional<std::u16string_view> text) noexcept {
  return text && !text->empty();
}

bool IdentifiedObject::IsID(std::optional<std::u16string_view> text) const noexcept {
  if (!ID || !text) return !ID && !text;
  return Framework::EqualsIgnoreCase(*ID, *text);
}

void IdentifiedObject::NewID() { ID = IdentifierUtility::NewID(GetType()); }

void IdentifiedObject::EnsureID() {
  if (!HasID()) NewID();
}

}  // namespace Calvaron::ObjectModel
