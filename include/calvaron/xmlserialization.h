/// @file
/// XML serialisation: the XML forms of lists and dictionaries.
///
/// `SerializableList<T>` and `SerializableDictionary<TKey, TValue>` carry their own XML
/// form (`IXmlSerializable`), written and read by the platform's `XmlSerializer` like any
/// other object; `XmlTypeRegistry` names the item types that lists find by element name,
/// and `TypeUtility` forms the qualified type names of `type` attributes. See
/// docs/xml-serialization.md for the forms.
#pragma once

#include <calvaron/platform/xml.h>
#include <calvaron/platform/xmlserializer.h>
#include <calvaron/xmlserialization/serializabledictionary.h>
#include <calvaron/xmlserialization/serializablelist.h>
#include <calvaron/xmlserialization/typeutility.h>
#include <calvaron/xmlserialization/xmltyperegistry.h>
