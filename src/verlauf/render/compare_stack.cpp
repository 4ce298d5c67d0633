/*
 * Renders the call paths of stacks whose worst case grew. stack_markdown matches an entry of
 * r.stacks to a target by name and lets path_markdown write the new path, marked with the frames
 * that grew, and then the old one. path_plain joins names by the same rule, but with no escaping
 * and with a frame behind each function.
 */
#include "verlauf/render/compare_stack.h"

#include "verlauf/render/escape.h"
#include "words/words.h"

namespace murvelin {

std::string path_markdown(const std::vector<path_frame> &path,
                          const std::vector<path_frame> *before)
{
    std::string s;
    bool joined = true; // after the start or a level's " + "
    for (const path_frame &f : path) {
        // The next name adds the blank after the plus: main, an empty name and then tick give
        // "main + tick".
        if (f.name.empty()) { // an interrupt's frame: a level follows
            s += " +";
            joined = true;
            continue;
        }
        s += joined ? (s.empty() ? "" : " ") : " > ";
        joined = false;
        s += markdown_text(f.name);
        if (before == nullptr)
            continue;
        // The frame it had on the old path, where it was on it.
        for (const path_frame &b : *before)
            if (b.name == f.name) {
                // A frame that shrank or stayed the same is not marked.
                if (b.frame < f.frame)
                    s += " (" + std::to_string(b.frame) + " > " +
                         std::to_string(f.frame) + ")";
                break;
            }
    }
    return s;
}

std::string path_plain(const std::vector<path_frame> &path)
{
    std::string s;
    bool joined = true;
    for (const path_frame &f : path) {
        if (f.name.empty()) {
            s += " +";
            joined = true;
            continue;
        }
        s += joined ? (s.empty() ? "" : " ") : " > ";
        joined = false;
        s += f.name + " (" + std::to_string(f.frame) + ")";
    }
    return s;
}

std::string stack_markdown(const report &r)
{
    std::string s;
    for (const stack_paths &p : r.stacks)
        for (const target &t : r.targets) {
            // Both sizes must be known, and the growth test keeps the unsigned subtraction below
            // from wrapping.
            if (t.name != p.target || !t.before || !t.after ||
                *t.after <= *t.before)
                continue;
            std::string grew = "+" + byte_count(*t.after - *t.before);
            s += format<word::stk_md_grew>(
                markdown_text(p.target).c_str(), grew.c_str(),
                path_markdown(p.after, &p.before).c_str(),
                path_markdown(p.before).c_str());
            break;
        }
    return s;
}

} // namespace murvelin
