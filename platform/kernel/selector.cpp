#include <calvaron/platform/selector.h>

#include <calvaron/platform/text.h>

#include "kernel/catalogue.h"

#include <cctype>

namespace Calvaron::Framework {
namespace Detail {

const std::u16string& SelectorName(const Type& type, const std::type_info& selectorType,
                                   const void* selector) {
  for (const Type* t = &type; t != nullptr; t = t->BaseType()) {
    const TypeState& state = t->State();
    for (const PropertyRecord* property : state.properties) {
      if (property->IsSelector(selectorType, selector)) return property->name;
    }
    for (const FieldRecord* field : state.fields) {
      if (field->IsSelector(selectorType, selector)) return field->name;
    }
  }
  // A member inherited from an undeclared base may be declared by a derived type.
  Catalogue& catalogue = Catalogue::Instance();
  std::vector<const TypeState*> types;
  {
    // Only complete types of loaded modules: an unloaded module's records point into
    // code that is gone.
    std::lock_guard lock(catalogue.mutex);
    for (const TypeState* state : catalogue.allTypes) {
      if (!state->describing && state->type.IsRegistered() && state->module->loaded) {
        types.push_back(state);
      }
    }
  }
  for (const TypeState* state : types) {
    for (const PropertyRecord* property : state->properties) {
      if (property->IsSelector(selectorType, selector)) return property->name;
    }
    for (const FieldRecord* field : state->fields) {
      if (field->IsSelector(selectorType, selector)) return field->name;
    }
  }
  throw ArgumentException(u"The selector names no property or field that " + type.FullName() +
                              u" declares to the type catalogue.",
                          u"selector");
}

namespace {

using View = std::string_view;

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

View TrimView(View text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Position of the bracket opening the one that closes at `close`, or npos.
std::size_t MatchBackwards(View text, std::size_t close) {
  const char closing = text[close];
  const char opening = closing == ')' ? '(' : (closing == '>' ? '<' : '[');
  int depth = 0;
  for (std::size_t i = close + 1; i-- > 0;) {
    if (text[i] == closing) ++depth;
    if (text[i] == opening && --depth == 0) return i;
  }
  return View::npos;
}

// Drops the template argument notes of g++ (" [with T = int]") and clang (" [T = int]").
std::string WithoutTemplateNotes(View text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' && i > 0 && text[i - 1] == ' ') {
      int depth = 0;
      std::size_t end = i;
      for (; end < text.size(); ++end) {
        if (text[end] == '[') ++depth;
        if (text[end] == ']' && --depth == 0) break;
      }
      const View inside = text.substr(i, end - i);
      if (end < text.size() && inside.find(" = ") != View::npos) {
        if (!result.empty() && result.back() == ' ') result.pop_back();
        i = end;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// The last "::" outside brackets, or npos.
std::size_t LastScope(View text) {
  int depth = 0;
  std::size_t last = View::npos;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    if (c == ')' || c == '>' || c == ']') --depth;
    if (depth == 0 && c == ':' && text[i + 1] == ':') {
      last = i;
      ++i;
    }
  }
  return last;
}

// Offset of the last "operator" keyword in `prefix` (which ends with the function's
// name), or npos.
std::size_t OperatorStart(View prefix) {
  for (std::size_t at = prefix.rfind("operator"); at != View::npos;
       at = at == 0 ? View::npos : prefix.rfind("operator", at - 1)) {
    const bool startsWord = at == 0 || !IsIdentifierChar(prefix[at - 1]);
    const std::size_t after = at + 8;
    const bool endsWord = after >= prefix.size() || !IsIdentifierChar(prefix[after]);
    if (startsWord && endsWord) return at;
  }
  return View::npos;
}

// The function name in `text`, as an offset and length into `text`; `text` has no
// template notes.
std::pair<std::size_t, std::size_t> NameIn(View text, int depth = 0) {
  text = TrimView(text);
  if (text.empty() || depth > 8) return {0, 0};

  // g++ lambdas: "...::Enclosing(args)::<lambda(int)>".
  if (text.back() == '>') {
    const std::size_t scope = LastScope(text);
    if (scope != View::npos && text.substr(scope + 2).starts_with("<lambda")) {
      return NameIn(text.substr(0, scope), depth + 1);
    }
  }

  // Skip trailing qualifiers to the parameter list's ')'.
  std::size_t close = text.size();
  while (close > 0 && text[close - 1] != ')') --close;
  if (close == 0) {
    // No parameter list: a plain name, perhaps with template arguments.
    std::size_t end = text.size();
    if (text[end - 1] == '>' && OperatorStart(text) == View::npos) {
      const std::size_t open = MatchBackwards(text, end - 1);
      if (open != View::npos) end = open;
    }
    if (const std::size_t op = OperatorStart(text.substr(0, end)); op != View::npos) {
      return {op, end - op};
    }
    std::size_t start = end;
    while (start > 0 && (IsIdentifierChar(text[start - 1]) || text[start - 1] == '~')) --start;
    return {start, end - start};
  }
  const std::size_t open = MatchBackwards(text, close - 1);
  if (open == View::npos) return {0, 0};
  View prefix = text.substr(0, open);
  while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);

  // "operator()" with its own parentheses, as __builtin_FUNCTION() writes it.
  if (prefix.size() >= 8 && prefix.substr(prefix.size() - 8) == "operator" &&
      OperatorStart(prefix) == prefix.size() - 8 && text.substr(open, close - open) == "()") {
    return {prefix.size() - 8, close - (prefix.size() - 8)};
  }
  const bool callOperator = prefix.ends_with("()") && prefix.size() >= 10 &&
                            OperatorStart(prefix.substr(0, prefix.size() - 2)) == prefix.size() - 10;
  // A function returning a function pointer: "void (* X::f())(int)".
  if (!callOperator && !prefix.empty() && prefix.back() == ')') {
    const std::size_t innerOpen = MatchBackwards(prefix, prefix.size() - 1);
    if (innerOpen == View::npos) return {0, 0};
    std::size_t from = innerOpen + 1;
    while (from < prefix.size() && (prefix[from] == '*' || prefix[from] == '&' ||
                                    prefix[from] == ' ')) {
      ++from;
    }
    const View inner = prefix.substr(from, prefix.size() - 1 - from);
    const auto [at, length] = NameIn(inner, depth + 1);
    return {from + at, length};
  }
  if (const std::size_t op = OperatorStart(prefix); op != View::npos) {
    // clang lambdas: "...::Enclosing()::(anonymous class)::operator()(int) const".
    if (callOperator && op >= 2 && prefix.substr(op - 2, 2) == "::") {
      const View scope = prefix.substr(0, op - 2);
      if (!scope.empty() && scope.back() == ')') {
        const std::size_t lambdaOpen = MatchBackwards(scope, scope.size() - 1);
        if (lambdaOpen != View::npos && lambdaOpen >= 2 &&
            (scope.substr(lambdaOpen).starts_with("(anonymous class") ||
             scope.substr(lambdaOpen).starts_with("(lambda"))) {
          return NameIn(scope.substr(0, lambdaOpen - 2), depth + 1);
        }
      }
    }
    return {op, prefix.size() - op};
  }
  std::size_t end = prefix.size();
  if (end > 0 && prefix[end - 1] == '>') {
    const std::size_t templateOpen = MatchBackwards(prefix, end - 1);
    if (templateOpen != View::npos) end = templateOpen;
  }
  std::size_t start = end;
  while (start > 0 && (IsIdentifierChar(prefix[start - 1]) || prefix[start - 1] == '~')) --start;
  return {start, end - start};
}

}  // namespace

std::string UnqualifiedFunctionName(std::string_view functionName) {
  const std::string cleaned = WithoutTemplateNotes(functionName);
  const auto [at, length] = NameIn(cleaned);
  return cleaned.substr(at, length);
}

std::u16string FunctionNameText(std::string_view functionName) {
  return FromUtf8(UnqualifiedFunctionName(functionName));
}

}  // namespace Detail

std::u16string PropertyNameFromSetter(std::u16string_view name) {
  // "Settings" is not a setter of "tings": the property name must not go on in lower case.
  if (name.size() > 3 && name.starts_with(u"Set") && !(name[3] >= u'a' && name[3] <= u'z')) {
    return std::u16string(name.substr(3));
  }
  return std::u16string(name);
}

}  // namespace Calvaron::Framework
