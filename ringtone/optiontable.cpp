/*
 * Matches command-line words against a table of options and builds help and error text from the
 * same table. Each readoption call moves the caller's position past the option word, and past the
 * next word too when that is the value. Lookup takes the first match in table order; tableproblem
 * reports tables where that order would decide between two options. For help, helprows spells each
 * option through optionforms, and helpcolumns can align the pairs it returns.
 */
#include "ringtone/optiontable.h"

#include <cstring>

namespace ringtone {

namespace {

bool beginswith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// What a single-dash word must begin with (prefix) or be (exact).
std::string stem(const OptionSpec& o) { return o.shortest > 0 ? std::string(o.name, o.shortest) : o.name; }

// The option of a word without its dashes: by name, or by prefix when the
// word had one dash and the option allows it.
size_t find(const OptionTable& table, const std::string& name, bool islong) {
  for (size_t i = 0; i < table.size(); ++i) {
    const OptionSpec& o = table[i];
    // A word shorter than the prefix fails, since compare also weighs lengths: "ch" does not match
    // a shortest of 3.
    if (!islong && o.shortest > 0 ? name.compare(0, o.shortest, o.name, o.shortest) == 0 : name == o.name) return i;
  }
  return table.size();
}

}  // namespace

OptionWord readoption(const OptionTable& table, const char* const* words, size_t count, size_t& at) {
  OptionWord word;
  const char* text = words[at++];
  const bool islong = text[1] == '-';
  const char* name = text + (islong ? 2 : 1);
  // Only a double-dash word splits at '='; after one dash it stays part of the name.
  const char* equals = islong ? std::strchr(name, '=') : nullptr;
  word.index = find(table, equals != nullptr ? std::string(name, equals) : std::string(name), islong);
  if (word.index == table.size()) return word;
  const OptionSpec& o = table[word.index];
  word.kind = equals != nullptr && !o.takesvalue() ? OptionWord::unwanted : OptionWord::option;
  // An attached value leaves the next word unread, even when empty as in "--name=". Otherwise the
  // next word is taken whatever it looks like, a leading '-' included.
  if (equals != nullptr)
    word.value = equals + 1;
  else if (o.takesvalue() && at < count)
    word.value = words[at++];
  return word;
}

std::string requirement(const OptionSpec& o) {
  std::string text = std::string("option -") + o.name + " requires " + (o.value != nullptr ? o.value : "a value");
  if (o.choices != nullptr) text += std::string(": ") + o.choices();
  return text;
}

std::string optionforms(const OptionSpec& o) {
  const size_t length = std::strlen(o.name);
  std::string text = "-" + stem(o);
  if (o.shortest > 0 && o.shortest < length) text += "[" + std::string(o.name + o.shortest) + "]";
  const std::string value = o.takesvalue() ? std::string(o.placeholder) : "";
  if (o.takesvalue()) text += " " + value;
  text += std::string(", --") + o.name;
  if (o.takesvalue()) text += "=" + value;
  return text;
}

std::string helpcolumns(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest first column, so the padding subtraction below cannot wrap.
  size_t width = 0;
  for (const auto& row : rows) width = row.first.size() > width ? row.first.size() : width;
  std::string text;
  for (const auto& row : rows)
    text += "  " + row.first + std::string(width - row.first.size() + 2, ' ') + row.second + "\n";
  return text;
}

std::vector<std::pair<std::string, std::string>> helprows(const OptionTable& table) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const OptionSpec& o : table) {
    if (o.help == nullptr) continue;
    std::string help = o.help;
    if (o.choices != nullptr) help += std::string(": ") + o.choices();
    rows.emplace_back(optionforms(o), help);
  }
  return rows;
}

std::string tableproblem(const OptionTable& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    const OptionSpec& a = table[i];
    if (a.shortest > std::strlen(a.name)) return std::string("-") + a.name + ": a prefix longer than the name";
    // Both orders of a pair are tried because the test is one-sided: prefix "cha" captures an
    // exact "chart", which shows only when the prefix option is a.
    for (size_t k = 0; k < table.size(); ++k) {
      const OptionSpec& b = table[k];
      if (k == i) continue;
      // A word that names a names b too: a's prefix begins b's prefix or
      // its whole name (or both are the same name).
      const bool shared =
          a.shortest > 0 ? beginswith(b.shortest > 0 ? stem(b) : b.name, stem(a)) : std::strcmp(a.name, b.name) == 0;
      if (shared) return "-" + stem(a) + (a.shortest > 0 ? "..." : "") + " names both -" + a.name + " and -" + b.name;
    }
  }
  return "";
}

}  // namespace ringtone
