/*
 * Builds JSON text by appending to one string. In json_object every member goes through key, which
 * sets the comma and the name, and the value follows directly; lists take elements that are
 * already JSON and add only brackets and separators.
 */
#include "verlauf/render/json_text.h"

#include "verlauf/render/escape.h"

namespace murvelin {

json_object &json_object::key(const char *k)
{
    // The string starts as "{", so a length of 1 means no member yet and no comma.
    if (s_.size() > 1)
        s_ += ", ";
    s_ += '"';
    s_ += k; // the keys are this program's own words
    s_ += "\": ";
    return *this;
}

json_object &json_object::number(const char *k, std::uint64_t v)
{
    key(k).s_ += std::to_string(v);
    return *this;
}

json_object &json_object::number(const char *k,
                                 const std::optional<std::uint64_t> &v)
{
    key(k).s_ += v ? std::to_string(*v) : "null";
    return *this;
}

json_object &json_object::text(const char *k, const std::string &v)
{
    append_json_quoted(key(k).s_, v);
    return *this;
}

json_object &json_object::flag(const char *k, bool v)
{
    key(k).s_ += v ? "true" : "false";
    return *this;
}

json_object &json_object::raw(const char *k, const std::string &json)
{
    key(k).s_ += json;
    return *this;
}

void json_list_text::add(const std::string &element)
{
    // An empty string means no element yet, so the opening bracket is written with the first one.
    s_ += s_.empty() ? "[\n  " : ",\n  ";
    s_ += element;
}

std::string json_list_text::text() &&
{
    // Callable on an expiring list only: the text is moved out, not copied.
    return s_.empty() ? "[]" : std::move(s_ += "\n]");
}

std::string json_list(const std::vector<std::string> &elements)
{
    json_list_text list;
    for (const std::string &e : elements)
        list.add(e);
    return std::move(list).text();
}

std::string json_row(const std::vector<std::string> &elements)
{
    std::string s = "[";
    for (const std::string &e : elements)
        (s += s.size() > 1 ? ", " : "") += e;
    return s + "]";
}

} // namespace murvelin
