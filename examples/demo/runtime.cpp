// Section: the runtime layer: formatting in cultures, decimals, dates, the type catalogue,
// events and a compressed stream.
#include <calvaron/componentmodel.h>
#include <calvaron/platform.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;

/// A product declared to the type catalogue, so its properties can be found by name.
class Product : public ComponentModel::ObservableObject {
 public:
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string value) { SetProperty(u"Title", title_, std::move(value)); }
  Decimal Price() const { return price_; }
  void SetPrice(Decimal value) { SetProperty(u"Price", price_, value); }

 private:
  std::u16string title_;
  Decimal price_;
};

CALVARON_TYPE(Product, u"CalvaronDemo.Product") {
  type.Base<ComponentModel::ObservableObject>()
      .Property(u"Title", &Product::Title, &Product::SetTitle)
      .Property(u"Price", &Product::Price, &Product::SetPrice);
}

/// What a saved document announces.
struct SavedEventArgs : EventArgs {
  std::u16string file;
};

void RuntimeLayer() {
  std::cout << "\n== Runtime layer ==\n";

  // One composite format, three cultures.
  for (const char16_t* name : {u"en-US", u"de-DE", u"fr-FR"}) {
    const CultureInfo culture = CultureInfo::Get(name);
    std::cout << ToUtf8(Format(culture, u"{0,-6} {1,14:N2} {2:P1} {3:D}", name, 1234567.891,
                               0.125, DateTime(2027, 1, 3)))
              << '\n';
  }

  // Decimals are exact: a third of 1.00 rounds, it does not drift.
  const Decimal share = Decimal::Parse(u"1.00", CultureInfo::InvariantCulture()) / 3;
  std::cout << "1.00 / 3 = " << ToUtf8(share.ToString(u"", CultureInfo::InvariantCulture()))
            << ", rounded to cents " << ToUtf8(Decimal::Round(share, 2).ToString(u"", CultureInfo::InvariantCulture()))
            << '\n';
  const DateTime due = DateTime(2024, 1, 31).AddMonths(1);
  std::cout << "2024-01-31 plus one month: "
            << ToUtf8(due.ToString(u"yyyy-MM-dd", CultureInfo::InvariantCulture())) << '\n';

  // The catalogue: a type found by name, made, and written through a property found by
  // name, ignoring case. Every change is announced.
  const Type* type = Type::Find(u"CalvaronDemo.Product");
  auto product = type->CreateInstance().As<std::shared_ptr<Product>>();
  product->PropertyChanged += [](Object*, ComponentModel::PropertyChangedEventArgs& e) {
    std::cout << "  PropertyChanged: " << ToUtf8(e.PropertyName()) << '\n';
  };
  const PropertyDescriptorCollection properties = TypeDescriptor::GetProperties(*product);
  properties.Find(u"title", true).SetValue(*product, Value(u"Tea"));
  properties.Find(u"PRICE", true).SetValue(*product, Value(Decimal::Parse(u"3.50", CultureInfo::InvariantCulture())));
  std::cout << ToUtf8(type->FullName()) << " has " << properties.Count() << " properties; "
            << ToUtf8(product->Title()) << " costs "
            << ToUtf8(properties.Find(u"Price", false).GetValue(*product).ToString()) << '\n';

  // Events: handlers in subscription order; a handler bound to a function is removed by
  // an equal delegate.
  Event<SavedEventArgs> saved;
  const auto announce = [](Object*, SavedEventArgs& e) {
    std::cout << "  saved " << ToUtf8(e.file) << '\n';
  };
  saved += announce;
  saved += [](Object*, SavedEventArgs&) { std::cout << "  (second handler)\n"; };
  SavedEventArgs args;
  args.file = u"report.txt.gz";

  // A compressed text file, replaced only once it is completely written.
  const auto directory = std::filesystem::temp_directory_path() / "calvaron-demo-runtime";
  std::filesystem::create_directories(directory);
  const std::u16string path = FromUtf8((directory / "report.txt.gz").string());
  IO::File::WriteAtomically(path, [](IO::Stream& file) {
    IO::GZipStream zip(file, IO::CompressionMode::Compress);
    IO::StreamWriter writer(zip);
    for (int line = 1; line <= 1000; ++line) writer.WriteLine(u"the same line, again and again");
    writer.Close();
  });
  saved.Raise(nullptr, args);
  auto file = std::make_shared<IO::FileStream>(path, IO::FileMode::Open);
  const auto compressed = file->Length();
  IO::StreamReader reader(std::make_shared<IO::GZipStream>(file, IO::CompressionMode::Decompress));
  const std::u16string text = reader.ReadToEnd();
  std::cout << text.size() << " characters in " << compressed << " compressed bytes\n";
  std::filesystem::remove_all(directory);
}

}  // namespace CalvaronDemo
