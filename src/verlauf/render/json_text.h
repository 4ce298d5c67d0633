// The one JSON writer of every report (RFC 8259): ": " after a key, ", "
// between members; a list's elements one to a line, indented by two. Only
// the history's rows, written on threads into fixed buffers (json.cpp),
// put their few members by hand in the same style.
#ifndef MURVELIN_JSON_TEXT_H
#define MURVELIN_JSON_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murvelin {

// An object, member by member; text() closes it.
class json_object {
  public:
    json_object &number(const char *key, std::uint64_t v);
    json_object &number(const char *key, const std::optional<std::uint64_t> &v);
    json_object &text(const char *key, const std::string &v); // escaped
    json_object &flag(const char *key, bool v);
    json_object &raw(const char *key, const std::string &json);
    std::string text() const & { return s_ + "}"; }
    std::string text() && { return std::move(s_ += '}'); }
    // The members alone, to go on in an object written by hand.
    std::string members() const { return s_.substr(1); }

  private:
    json_object &key(const char *k);
    std::string s_ = "{";
};

// Elements (each JSON text) as a list: "[]", or one to a line.
std::string json_list(const std::vector<std::string> &elements);

// Elements (each JSON text) as a list on one line: "[a, b]".
std::string json_row(const std::vector<std::string> &elements);

// The same list as json_list written element by element, for lists of
// megabytes.
class json_list_text {
  public:
    void add(const std::string &element);
    std::string text() &&;

  private:
    std::string s_;
};

} // namespace murvelin

#endif
