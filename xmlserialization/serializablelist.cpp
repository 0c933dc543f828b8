// The XML forms of SerializableList and SerializableDictionary.

#include <calvaron/xmlserialization/serializabledictionary.h>
#include <calvaron/xmlserialization/serializablelist.h>
#include <calvaron/xmlserialization/typeutility.h>
#include <calvaron/xmlserialization/xmltyperegistry.h>

#include <calvaron/platform/module.h>

namespace Calvaron::Framework::Detail {

using XmlSerialization::TypeUtility;
using XmlSerialization::XmlTypeRegistry;

namespace {

// WriteListXml writes this wrapper and ReadListXml looks for it, so both names are part of the
// stored format.
constexpr std::u16string_view ItemTag = u"Item";
constexpr std::u16string_view TypeAttribute = u"type";

/// The type a `type` attribute names, when the catalogue knows it and it is `itemType` or
/// derives from it; anything else counts as unresolvable, so a document cannot make the
/// list create objects of unrelated types.
const Type* ResolveItemType(const std::optional<std::u16string>& name, const Type& itemType) {
  if (!name || name->empty()) return nullptr;
  const Type* type = TypeUtility::ResolveQualifiedName(*name);
  if (type == nullptr || !itemType.IsAssignableFrom(*type)) return nullptr;
  return type;
}

// Filters a lookup result: null stays null and a type unrelated to `itemType` becomes null, so
// TypeByElementName can try one source after another.
const Type* Related(const Type* type, const Type& itemType) {
  return type != nullptr && itemType.IsAssignableFrom(*type) ? type : nullptr;
}

/// The type of a list child found by its element name (no wrapper).
struct ListNames {
  // The type named by the list element itself, or the item type when it names none. Both types are
  // held by reference and must outlive this object.
  const Type& defaultType;
  const Type& itemType;
  // The element names are worked out once per list and not again for each child.
  std::u16string defaultName;
  std::u16string itemName;
};

// Tries the cheapest and most specific sources first: the names of the item type and the default
// type, then the registry, then a type of that name in the item type's namespace, looked up in the
// item type's module and after it in the default type's. With the namespace "Shop", an element
// "Book" is sought as "Shop.Book". Null means that the child is no item of this list.
const Type* TypeByElementName(std::u16string_view name, std::u16string_view localName,
                              const ListNames& names) {
  const Type& defaultType = names.defaultType;
  const Type& itemType = names.itemType;
  if (name == names.itemName) return &itemType;
  if (name == names.defaultName) return &defaultType;
  if (const Type* registered = Related(XmlTypeRegistry::Default()->Resolve(localName), itemType)) {
    return registered;
  }
  std::u16string fullName = itemType.Namespace();
  fullName += u'.';
  fullName += name;
  if (const Type* inItemModule = Related(itemType.Module().FindType(fullName), itemType)) {
    return inItemModule;
  }
  return Related(defaultType.Module().FindType(fullName), itemType);
}

/// Moves past the rest of a wrapper element, whatever it still holds, and its end.
void FinishWrapper(XmlReader& reader, int wrapperDepth) {
  for (;;) {
    const XmlNodeType node = reader.MoveToContent();
    if (node == XmlNodeType::None) {
      throw XmlException(u"The document ended inside an item wrapper.", reader.LineNumber(),
                         reader.LinePosition());
    }
    // Comparing the depth makes sure that this is the end of the wrapper itself; reading past it
    // leaves the reader where the next item can begin.
    if (node == XmlNodeType::EndElement && reader.Depth() == wrapperDepth) {
      reader.Read();
      return;
    }
    reader.Skip();
  }
}

}  // namespace

// Writes each item as an element of its own. An item of exactly the declared type or of a
// registered type is found again by its element name; another type gets a wrapper that carries its
// qualified name. ReadListXml depends on this choice, so the two must change together.
void WriteListXml(XmlWriter& writer, const IList& items, const Type& itemType,
                  bool detailedNamespace) {
  const XmlSerializerNamespaces namespaces =
      detailedNamespace ? XmlSerializerNamespaces::Standard() : XmlSerializerNamespaces();
  const auto registry = XmlTypeRegistry::Default();
  for (const Value& item : items) {
    // An empty value has no type of its own to ask, so the declared item type writes it.
    if (item.IsEmpty()) {
      XmlSerializer(itemType).Serialize(writer, item, namespaces);
      continue;
    }
    const Type& runtime = item.GetType();
    // Types are compared by address, so a derived type counts as different from the declared one.
    const bool wrapped = &runtime != &itemType && !registry->IsRegistered(runtime);
    if (wrapped) {
      writer.WriteStartElement(ItemTag);
      writer.WriteAttributeString(TypeAttribute, TypeUtility::GetQualifiedName(runtime));
    }
    XmlSerializer(runtime).Serialize(writer, item, namespaces);
    if (wrapped) writer.WriteEndElement();
  }
}

// Calls `add` for each item in document order and leaves the reader behind the end of the list.
// Children that match no usable type are skipped, while a document that ends early throws.
void ReadListXml(XmlReader& reader, const Type& itemType,
                 const std::function<void(const Value&)>& add) {
  if (reader.MoveToContent() != XmlNodeType::Element) {
    throw XmlException(u"The element of a list was expected.", reader.LineNumber(),
                       reader.LinePosition());
  }
  // Read before the reader moves on, since the attribute belongs to the list element. A missing or
  // unusable name falls back to the item type.
  const Type* listDefault = ResolveItemType(reader.GetAttribute(TypeAttribute), itemType);
  const Type& defaultType = listDefault != nullptr ? *listDefault : itemType;
  const ListNames names{defaultType, itemType, XmlSerializer::ElementNameOf(defaultType),
                        XmlSerializer::ElementNameOf(itemType)};
  // An empty element has no end element to wait for; the loop below would run on into whatever
  // follows the list.
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  const int listDepth = reader.Depth();
  reader.Read();
  for (;;) {
    const XmlNodeType node = reader.MoveToContent();
    if (node == XmlNodeType::None) {
      throw XmlException(u"The document ended inside a list.", reader.LineNumber(),
                         reader.LinePosition());
    }
    if (node == XmlNodeType::EndElement && reader.Depth() == listDepth) {
      reader.Read();
      return;
    }
    if (node != XmlNodeType::Element) {
      reader.Read();  // text between items carries nothing
      continue;
    }
    const std::u16string name = reader.Name();
    const std::optional<std::u16string> wrapperType =
        name == ItemTag ? reader.GetAttribute(TypeAttribute) : std::nullopt;
    // A wrapper always carries its type. An "Item" element without one is an item of a
    // type whose own element name is "Item"; skipping it as a broken wrapper would lose
    // it.
    const bool isWrapper =
        name == ItemTag &&
        (wrapperType.has_value() || TypeByElementName(name, reader.LocalName(), names) == nullptr);
    if (isWrapper) {
      const Type* type = ResolveItemType(wrapperType, itemType);
      // Without a usable type or any content there is nothing to build, so the wrapper is skipped
      // as a whole and the list goes on.
      if (type == nullptr || reader.IsEmptyElement()) {
        reader.Skip();
        continue;
      }
      const int wrapperDepth = reader.Depth();
      reader.Read();
      // Only the first element in a wrapper is read as the item; FinishWrapper passes over the
      // rest.
      if (reader.MoveToContent() == XmlNodeType::Element) {
        add(XmlSerializer::ReadValue(reader, *type));
      }
      FinishWrapper(reader, wrapperDepth);
      continue;
    }
    const Type* type = TypeByElementName(name, reader.LocalName(), names);
    if (type == nullptr) {
      reader.Skip();
      continue;
    }
    add(XmlSerializer::ReadValue(reader, *type));
  }
}

// Writes a single item by its runtime type without a wrapper; an empty value falls back to the
// declared type.
void SerializeListItem(XmlWriter& writer, const Value& item, const Type& itemType) {
  const Type& type = item.IsEmpty() ? itemType : item.GetType();
  XmlSerializer(type).Serialize(writer, item);
}

void ThrowSerializableListIndex(std::u16string_view paramName) {
  throw ArgumentOutOfRangeException(std::u16string(paramName),
                                    u"The position is outside the list.");
}

void ThrowSerializableListRange() {
  throw ArgumentException(u"The index and count do not denote a range of the list.", u"count");
}

void ThrowSerializableListTooLong() {
  throw OverflowException(u"The list cannot hold more items than the largest int.");
}

void ThrowSerializableListValueType(std::exception_ptr inner) {
  throw ArgumentException(u"The value is not of the list's item type.", u"value", std::move(inner));
}

// ---- Dictionaries ---------------------------------------------------------------------

void WriteDictionaryXml(XmlWriter& writer, const std::vector<std::pair<Value, Value>>& entries,
                        const Type& keyType, const Type& valueType) {
  // One serializer for all keys and one for all values, created before the loop.
  const XmlSerializer keys(keyType);
  const XmlSerializer values(valueType);
  for (const auto& [key, value] : entries) {
    // Each entry is an "item" element holding a "key" and then a "value" element;
    // ReadDictionaryXml reads them in the same order.
    writer.WriteStartElement(u"item");
    writer.WriteStartElement(u"key");
    keys.Serialize(writer, key);
    writer.WriteEndElement();
    writer.WriteStartElement(u"value");
    values.Serialize(writer, value);
    writer.WriteEndElement();
    writer.WriteEndElement();
  }
}

// Asks for exactly the layout that WriteDictionaryXml produces, key before value. Unlike
// ReadListXml, it has no branch that skips a foreign child.
void ReadDictionaryXml(XmlReader& reader, const Type& keyType, const Type& valueType,
                       const std::function<void(const Value&, const Value&)>& add) {
  if (reader.MoveToContent() != XmlNodeType::Element) {
    throw XmlException(u"The element of a dictionary was expected.", reader.LineNumber(),
                       reader.LinePosition());
  }
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  const XmlSerializer keys(keyType);
  const XmlSerializer values(valueType);
  reader.Read();
  while (reader.MoveToContent() != XmlNodeType::EndElement) {
    reader.ReadStartElement(u"item");
    reader.ReadStartElement(u"key");
    Value key = keys.Deserialize(reader);
    reader.ReadEndElement();
    reader.ReadStartElement(u"value");
    Value value = values.Deserialize(reader);
    // The first call closes "value", the second "item". Only then is the pair handed to `add`, so
    // an entry that fails halfway is not added.
    reader.ReadEndElement();
    reader.ReadEndElement();
    add(key, value);
  }
  reader.ReadEndElement();
}

void ThrowDuplicateKey(const Value& key) {
  throw ArgumentException(u"An entry with the key '" + key.ToString() + u"' is present already.",
                          u"key");
}

void ThrowKeyNotFound(const Value& key) {
  throw KeyNotFoundException(u"The key '" + key.ToString() + u"' is not in the dictionary.");
}

}  // namespace Calvaron::Framework::Detail
