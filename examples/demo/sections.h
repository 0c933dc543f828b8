// The sections of the demo program, one function per section, each in its own file and
// run by main.cpp in order. A new section adds its declaration here and its call there.
#pragma once

#include <calvaron/foundation/listchanged.h>

namespace CalvaronDemo {

/// The name of a list change kind, for the sections that print notifications.
inline const char* ChangeKindText(Calvaron::Framework::ComponentModel::ListChangedType type) {
  using Calvaron::Framework::ComponentModel::ListChangedType;
  switch (type) {
    case ListChangedType::Reset: return "Reset";
    case ListChangedType::ItemAdded: return "ItemAdded";
    case ListChangedType::ItemDeleted: return "ItemDeleted";
    case ListChangedType::ItemMoved: return "ItemMoved";
    case ListChangedType::ItemChanged: return "ItemChanged";
  }
  return "?";
}

/// The runtime layer: one format in three cultures, exact decimals, dates, a type found
/// and written by name through the catalogue, events, a compressed file.
void RuntimeLayer();

/// Foundation: contract checks that fail, the hook of swallowed errors, checks that
/// vanish without their build switch.
void Foundation();

/// Services: an implementation registered and located, a default instance, a bag keyed
/// by type.
void Services();

/// Observable objects: plain announcements, update scopes that collapse repeats,
/// suspension scopes that drop them.
void ObservableObjects();

/// Item lists: notifications of additions, edits and moves, batched range operations and
/// sorting by two properties.
void Lists();

/// Collections: a stepped range, an LRU cache evicting its least recently used entry,
/// and a composite of two binding lists bound to a listener.
void Collections();

/// Binary records in big-endian order, protected texts and pooled work buffers.
void BinaryData();

/// INI files edited in place: a value changed, a key added, the diff printed.
void IniFiles();

/// Text utilities: case conversion under Turkish rules, a unique name, an exact decimal,
/// markers, escapes and URL texts.
void Text();

/// URL and HTML encoding, a query string, and a form with a file posted to a loopback server.
void Web();

/// Logging: a line through the console logger, a logger swapped for one over a string,
/// and identifiers from each generator.
void Logging();

/// Object graphs: a team whose two members share one office, written in the binary form
/// and read back with the sharing kept.
void ObjectGraphs();

/// Undo/redo history: property and list edits recorded in groups, undone, redone and
/// rolled back.
void History();

/// XML serialisation: a list holding a base and a derived type written and read back
/// (with and without registering the derived type), and a dictionary.
void XmlSerialization();

/// Domain model: one edit of a customer's name seen by its list and its item events,
/// undone and redone, then saved as an XML file with a backup kept while it is replaced.
void DomainModel();

/// Threading: a pool with priorities showing the order in which items start, a lock
/// time-out, a lock-order violation caught, an abortable item cancelled.
void Threading();

/// Tasks: a parallel loop with progress, an asynchronous task cancelled while it runs,
/// and a timer ticking a few times.
void Tasks();

/// Streams: progress over a copy, a file read backwards, a folder packed and unpacked.
void Streams();

/// Plug-ins: exported types reported by an attribute processor, one created by its
/// identifier, stored as a type reference and made again, a path refused as a module
/// name, and a member read by name through a data member getter.
void PlugIns();

}  // namespace CalvaronDemo
