// Section: logging through the console logger and a logger over a string, and
// identifiers from each generator.
#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/log.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/objectmodel.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace CalvaronDemo {

/// Logging: a line through the console logger, a logger swapped for one over a string,
/// and identifiers from each generator.
void Logging();

void Logging() {
  using namespace Calvaron::Framework;
  using namespace Calvaron::ObjectModel;
  std::cout << "\n== Logging and identifiers ==\n";

  // The logger in place at start writes time-stamped lines to the console, the time in
  // the current culture's general date-time form. The tour uses a culture whose dates
  // read the same everywhere (year-month-day), then puts the previous one back.
  const CultureInfo previous = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(CultureInfo::Get(u"sv-SE"));
  Log::Info(u"Hello from the console logger");

  // Swap in a logger over a string, log to it, put the console logger back.
  const auto console = Globals::Logger();
  const auto text = std::make_shared<IO::StringWriter>();
  Globals::SetLogger(std::make_shared<TextWriterLogger>(text));
  Log::InfoFormatted(u"{0} files copied to {1}", 12, u"/backup");
  Log::Warn(u"Disk almost full:", 93, u"percent");
  Log::Error(u"Copy failed", std::runtime_error("permission denied"));
  Globals::SetLogger(console);
  CultureInfo::SetCurrentCulture(previous);
  std::cout << "Captured by the string logger:\n" << ToUtf8(text->ToString());

  struct Named {
    const char* name;
    const char* how;
    std::shared_ptr<IGuidGenerator> generator;
  } generators[] = {
      {"random", "version 4: random bits, no order",
       std::make_shared<RandomGuidGenerator>()},
      {"system sequential", "the system's time-based identifier: neighbours share most bytes",
       std::make_shared<SystemSequentialGuidGenerator>()},
      {"sequential", "the same, first eight bytes reordered so the text shows them as stored",
       std::make_shared<SequentialGuidGenerator>()},
      {"time-ordered", "random, the last six bytes the local date and time",
       std::make_shared<TimeOrderedGuidGenerator>()},
  };
  for (const auto& [name, how, generator] : generators) {
    std::cout << name << " (" << how << "):\n ";
    for (int i = 0; i < 2; ++i) {
      try {
        const Guid id = generator->Generate();
        std::cout << ' ' << ToUtf8(id.ToString());
        if (id.IsEmpty()) std::cout << " (empty: the system call failed)";
      } catch (const OperatingSystemException& e) {
        std::cout << " (" << e.what() << ")";
      }
    }
    std::cout << '\n';
  }
  std::cout << "default (the system sequential generator, never the empty identifier): "
            << ToUtf8(GuidGenerators::NewGuid().ToString()) << '\n';

  auto item = std::make_shared<IdentifiedObject>();
  item->EnsureID();
  std::cout << "identified object: " << ToUtf8(*item->ID) << ", IsID(upper case) = "
            << std::boolalpha << item->IsID(ToUpperInvariant(*item->ID)) << '\n';
}

}  // namespace CalvaronDemo
