/// @file
/// Whether a URL responds: `IAvailabilityChecker`, `HttpAvailabilityChecker`,
/// `AvailabilityChecker` (the process-wide default with a replaceable provider) and
/// `ConnectivityProbe`, which describes the outcome of a request as text.
///
/// @code
/// using namespace Calvaron::Web;
/// if (!AvailabilityChecker::Default()->IsAvailable(u"https://example.org/health")) {
///   ShowOffline(ConnectivityProbe::Probe(u"https://example.org/health"));
/// }
/// @endcode
///
/// None of these raise for a failed request: the answer is false or a description.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/timespan.h>
#include <calvaron/reflection/defaultobject.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Calvaron::Web {

/// Answers whether a URL currently responds.
class CALVARON_API IAvailabilityChecker {
 public:
  virtual ~IAvailabilityChecker() = default;
  /// True when `url` answers now; never raises.
  virtual bool IsAvailable(std::u16string_view url) = 0;
};

/// Checks with a GET request: available exactly when the answer's status is 200 within
/// the time-out. Any failure (a malformed URL, no connection, an error status, the
/// time-out) gives false. Thread-safe.
class CALVARON_API HttpAvailabilityChecker : public Framework::Object, public IAvailabilityChecker {
 public:
  /// The time-out unless set: 3 seconds.
  static constexpr Framework::TimeSpan DefaultTimeout() noexcept {
    return Framework::TimeSpan(3 * Framework::TimeSpan::TicksPerSecond);
  }
  HttpAvailabilityChecker() = default;
  /// A checker with `timeout` (for connecting and answering together); zero or
  /// negative raises ArgumentOutOfRangeException.
  explicit HttpAvailabilityChecker(Framework::TimeSpan timeout);
  Framework::TimeSpan Timeout() const noexcept { return timeout_; }
  bool IsAvailable(std::u16string_view url) override;

 private:
  Framework::TimeSpan timeout_ = DefaultTimeout();
};

/// The process-wide availability check, `AvailabilityChecker::Default()`, asking its
/// `Provider()` (an `HttpAvailabilityChecker` unless replaced). Thread-safe.
class CALVARON_API AvailabilityChecker : public Framework::Object,
                                         public Framework::DefaultObject<AvailabilityChecker> {
 public:
  AvailabilityChecker();
  ~AvailabilityChecker() override;
  /// The checker in use.
  std::shared_ptr<IAvailabilityChecker> Provider() const;
  /// Replaces the checker; null raises ArgumentNullException. Checks already running
  /// finish with the old one.
  void SetProvider(std::shared_ptr<IAvailabilityChecker> value);
  /// `Provider()->IsAvailable(url)`.
  bool IsAvailable(std::u16string_view url);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<IAvailabilityChecker> provider_;
};

/// Requests a URL and describes the outcome as text. Thread-safe.
class CALVARON_API ConnectivityProbe {
 public:
  ConnectivityProbe() = delete;
  /// The text `Probe` returns for a 200 answer.
  static constexpr std::u16string_view SuccessText = u"OK";
  /// The endpoint `RunCheck` probes unless set.
  static constexpr std::u16string_view DefaultEndpoint = u"https://www.example.com/";

  /// GETs `url` with `timeout`: `SuccessText` for status 200; the status's name
  /// ("NoContent", "Found") for any other status below 400; the error's description
  /// for an error status, a failed connection or a malformed URL. Never raises.
  static std::u16string Probe(std::u16string_view url,
                              Framework::TimeSpan timeout = HttpAvailabilityChecker::DefaultTimeout());
  /// The endpoint of `RunCheck` (a process-wide setting).
  static std::u16string Endpoint();
  /// Sets the endpoint; thread-safe.
  static void SetEndpoint(std::u16string_view value);
  /// Probes the endpoint (trimmed of spaces) and returns a report of the failure, or the
  /// empty text when the probe succeeded. Never raises.
  static std::u16string RunCheck() noexcept;
};

}  // namespace Calvaron::Web
