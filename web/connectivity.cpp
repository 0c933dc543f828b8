/*
 * Tells whether a web address answers, as a plain yes or no or as text for a report. The HTTP
 * checker and the probe both go through Request, accept nothing but status 200 and turn request
 * failures into return values. AvailabilityChecker forwards to a replaceable provider, while
 * ConnectivityProbe keeps one process-wide endpoint setting for RunCheck.
 */
#include <calvaron/web/connectivity.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/text.h>

#include <calvaron/foundation/errorreport.h>

namespace Calvaron::Web {

using namespace Calvaron::Framework;

namespace {

// One GET with `timeout` for connecting and answering together; the body is not read.
std::shared_ptr<HttpResponse> Request(std::u16string_view url, TimeSpan timeout) {
  auto request = std::make_shared<HttpRequest>(url);
  request->SetConnectTimeout(timeout);
  request->SetTimeout(timeout);
  return request->GetResponse();
}

std::u16string_view StatusName(int status) noexcept {
  switch (status) {
    case 100: return u"Continue";
    case 101: return u"SwitchingProtocols";
    case 200: return u"OK";
    case 201: return u"Created";
    case 202: return u"Accepted";
    case 203: return u"NonAuthoritativeInformation";
    case 204: return u"NoContent";
    case 205: return u"ResetContent";
    case 206: return u"PartialContent";
    case 300: return u"MultipleChoices";
    case 301: return u"MovedPermanently";
    case 302: return u"Found";
    case 303: return u"SeeOther";
    case 304: return u"NotModified";
    case 305: return u"UseProxy";
    case 307: return u"TemporaryRedirect";
    case 308: return u"PermanentRedirect";
    // An empty view means no name here, and Probe then falls back to the number: 404 is reported
    // as the text 404.
    default: return {};
  }
}

struct EndpointSetting {
  std::mutex mutex;
  std::u16string value{ConnectivityProbe::DefaultEndpoint};
};

EndpointSetting& Endpoint() {
  // Built on first use, and C++ makes that initialisation thread-safe; later access to the value
  // needs the mutex.
  static EndpointSetting setting;
  return setting;
}

}  // namespace

HttpAvailabilityChecker::HttpAvailabilityChecker(TimeSpan timeout) : timeout_(timeout) {
  if (timeout <= TimeSpan::Zero()) {
    throw ArgumentOutOfRangeException(u"timeout", u"The time-out must be positive.");
  }
}

bool HttpAvailabilityChecker::IsAvailable(std::u16string_view url) {
  try {
    auto response = Request(url, timeout_);
    // Other success codes such as 204 count as unavailable too.
    const bool ok = response->StatusCode() == 200;
    response->Close();
    return ok;
  } catch (...) {
    return false;
  }
}

AvailabilityChecker::AvailabilityChecker() : provider_(std::make_shared<HttpAvailabilityChecker>()) {}
AvailabilityChecker::~AvailabilityChecker() = default;

std::shared_ptr<IAvailabilityChecker> AvailabilityChecker::Provider() const {
  // The pointer is copied under the lock and used outside it, so a slow request does not block
  // SetProvider, and a replaced provider lives until its running call returns.
  std::lock_guard lock(mutex_);
  return provider_;
}

void AvailabilityChecker::SetProvider(std::shared_ptr<IAvailabilityChecker> value) {
  if (!value) throw ArgumentNullException(u"value");
  std::lock_guard lock(mutex_);
  provider_ = std::move(value);
}

bool AvailabilityChecker::IsAvailable(std::u16string_view url) { return Provider()->IsAvailable(url); }

std::u16string ConnectivityProbe::Probe(std::u16string_view url, TimeSpan timeout) {
  try {
    auto response = Request(url, timeout);
    const int status = response->StatusCode();
    response->Close();
    if (status == 200) return std::u16string(SuccessText);
    const std::u16string_view name = StatusName(status);
    return name.empty() ? ToText(status) : std::u16string(name);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    // An exception thrown inside a handler is not caught by the handlers beside it, so the
    // conversion needs its own try.
    try {
      return FromUtf8(e.what());
    } catch (...) {
      return {};
    }
  } catch (...) {
    return u"The request failed.";
  }
}

std::u16string ConnectivityProbe::Endpoint() {
  // Qualified because the plain name would find this member function, not the one holding the
  // setting.
  auto& setting = Calvaron::Web::Endpoint();
  std::lock_guard lock(setting.mutex);
  // The copy is made before the lock is released, so a concurrent SetEndpoint cannot disturb it.
  return setting.value;
}

void ConnectivityProbe::SetEndpoint(std::u16string_view value) {
  auto& setting = Calvaron::Web::Endpoint();
  std::lock_guard lock(setting.mutex);
  setting.value = value;
}

std::u16string ConnectivityProbe::RunCheck() noexcept {
  try {
    const std::u16string url = Trim(Endpoint(), u" ");
    const std::u16string result = Probe(url);
    // An empty result means success; any other text is the failure report.
    if (result == SuccessText) return {};
    std::u16string report = u"\n\nThe connectivity check failed: " + result + u"\nEndpoint: " + url + u"\n";
    if (Trim(report).empty()) report = u"The connectivity check failed for an unknown reason.";
    return report;
  } catch (const std::exception& e) {
    ErrorReport::Report(e);
    return u"The connectivity check failed for an unknown reason.";
  } catch (...) {
    return u"The connectivity check failed for an unknown reason.";
  }
}

}  // namespace Calvaron::Web
