#include "verlauf/render/json_text.h"

#include "verlauf/render/escape.h"

namespace murvelin {

json_object &json_object::key(const char *k)
{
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

std::string json_list(const std::vector<std::string> &elements)
{
    if (elements.empty())
        return "[]";
    std::size_t size = 3;
    for (const std::string &e : elements)
        size += e.size() + 4;
    std::string s;
    s.reserve(size);
    s += "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        s += "  ";
        s += elements[i];
        s += i + 1 < elements.size() ? ",\n" : "\n";
    }
    s += ']';
    return s;
}

} // namespace murvelin
