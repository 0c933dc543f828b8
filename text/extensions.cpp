/*
 * Appends one line to a caller's string, from a single value or from a format with arguments, and
 * ends it with the environment's newline; an empty value adds nothing, not even the newline.
 */
#include <calvaron/text/extensions.h>

namespace Calvaron::Text {

void TextBuilderExtensions::AppendLineIfNotNull(std::u16string& builder,
                                                const Framework::Value& value) {
  if (value.IsEmpty()) return;
  builder += value.ToString();
  builder += Framework::EnvironmentNewLine;
}

void TextBuilderExtensions::AppendFormatLine(std::u16string& builder, std::u16string_view format,
                                             std::span<const Framework::Value> objects) {
  builder += Framework::Format(format, objects);
  builder += Framework::EnvironmentNewLine;
}

}  // namespace Calvaron::Text
