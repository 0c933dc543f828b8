// calvaron_demo: a guided tour of Calvaron Framework, printing as it goes.
#include <exception>
#include <iostream>

#include "sections.h"

// Runs the sections one after another, so a std::exception that leaves one of them skips all the
// later ones, is reported on the error stream and makes the exit code 1. Exceptions of other types
// pass through this handler uncaught.
int main() {
  try {
    CalvaronDemo::RuntimeLayer();
    CalvaronDemo::Foundation();
    CalvaronDemo::ObservableObjects();
    CalvaronDemo::Lists();
    CalvaronDemo::Collections();
    CalvaronDemo::History();
    CalvaronDemo::DomainModel();
    CalvaronDemo::BinaryData();
    CalvaronDemo::Streams();
    CalvaronDemo::IniFiles();
    CalvaronDemo::Text();
    CalvaronDemo::Web();
    CalvaronDemo::Threading();
    CalvaronDemo::Tasks();
    CalvaronDemo::Logging();
    CalvaronDemo::XmlSerialization();
    CalvaronDemo::ObjectGraphs();
    CalvaronDemo::Services();
    CalvaronDemo::PlugIns();
  } catch (const std::exception& e) {
    std::cerr << "calvaron_demo: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
