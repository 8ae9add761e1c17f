/*
 * Loads the JSON description of the program under test and checks it before a test can use it.
 * read() parses the file on its first call and keeps the result for the life of the process; the
 * header's inline variables call it during static initialization, so a bad file stops the process
 * before main. Each check reports through lacks(), whose exception read() turns into one line on
 * stderr and exit status 1.
 */
#include "description.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace window_kit::description
{

namespace
{

// Members in the file's order: the first picture is the one shown first.
using Json = nlohmann::ordered_json;

// The text is worded to follow the file's name and a colon, which read() puts in front.
[[noreturn]] void lacks(const std::string& what)
{
    throw std::runtime_error(what);
}

// The member NAME of an object, of the type given. Its arguments are taken by
// value: a reference returned from a call given temporaries is taken for a
// dangling one (GCC's -Wdangling-reference).
const Json& member(const Json& object, const char* name, Json::value_t type)
{
    const std::string what = std::string("\"") + name + "\"";
    const auto found = object.find(name);
    if (found == object.end()) {
        lacks("it has no " + what);
    }
    // The type must match exactly. A "title" of 5 gives: "title" is number, not string.
    if (found->type() != type) {
        lacks(what + " is " + found->type_name() + ", not " + Json(type).type_name());
    }
    return *found;
}

// `what` names the array in the error. An empty array passes and gives an empty list.
std::vector<std::string> strings(const Json& array, const std::string& what)
{
    std::vector<std::string> items;
    for (const Json& item : array) {
        if (!item.is_string()) {
            lacks(what + " holds " + item.dump() + ", which is not a string");
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

// Pictures are read before keys, because a key's moves are checked against them.
Description parse(const Json& file)
{
    Description parsed;
    if (!file.is_object()) {
        lacks("it is not an object");
    }
    parsed.title = member(file, "title", Json::value_t::string).get<std::string>();
    if (parsed.title.empty()) {
        lacks("\"title\" is empty");
    }
    parsed.startup = strings(member(file, "startup", Json::value_t::array), "\"startup\"");
    // The window's size, from the start-up's video mode call.
    const std::regex mode(R"(^SDL_SetVideoMode\(([0-9]+), ([0-9]+), )");
    std::smatch size;
    for (const std::string& call : parsed.startup) {
        // The first matching call decides: "SDL_SetVideoMode(640, 480, 32, 0)" gives 640 and 480.
        // The pattern is tied to the start of the call and wants a further argument after the
        // height.
        if (std::regex_search(call, size, mode)) {
            parsed.width = std::stoi(size[1]);
            parsed.height = std::stoi(size[2]);
            break;
        }
    }
    // Both sizes start at 0, so this catches a missing call as well as a zero size.
    if (parsed.width < 1 || parsed.height < 1) {
        lacks("\"startup\" has no \"SDL_SetVideoMode(WIDTH, HEIGHT, ...)\" call of a window "
              "at least 1 x 1 to give the window's size");
    }
    // items() refers into `file`, since member() returns a reference, and keeps the file's order,
    // so pictures.front() is the first one written there.
    for (const auto& [name, calls] : member(file, "pictures", Json::value_t::object).items()) {
        if (!calls.is_array()) {
            lacks("picture \"" + name + "\" is not an array of calls");
        }
        parsed.pictures.push_back({name, strings(calls, "picture \"" + name + "\"")});
    }
    if (parsed.pictures.empty()) {
        lacks("\"pictures\" holds no picture");
    }
    const auto holds = [&](const std::string& picture) {
        return std::any_of(parsed.pictures.begin(), parsed.pictures.end(),
                           [&](const Picture& each) { return each.name == picture; });
    };
    for (const auto& [name, effect] : member(file, "keys", Json::value_t::object).items()) {
        // "changes" is a default for the object form; the two plain effects overwrite it and leave
        // `moves` empty.
        Key key{name, "changes", {}};
        // A value that is not a string simply compares unequal, so any type may reach this test. A
        // string other than these two fails in the next branch.
        if (effect == "draws" || effect == "ends") {
            key.effect = effect.get<std::string>();
        } else if (!effect.is_object()) {
            lacks("key \"" + name + "\" is " + effect.dump() +
                  R"(: a key "draws", "ends" or maps pictures to pictures)");
        } else {
            for (const auto& [from, to] : effect.items()) {
                if (!to.is_string()) {
                    lacks("key \"" + name + "\", from \"" + from + "\", is not a picture's name");
                }
                // Both ends of a move must be known pictures, so later lookups by these names have
                // something to find.
                for (const std::string& picture : {from, to.get<std::string>()}) {
                    if (!holds(picture)) {
                        lacks("key \"" + name + "\" names the picture \"" + picture +
                              R"(", which "pictures" does not hold)");
                    }
                }
                key.moves.emplace_back(from, to.get<std::string>());
            }
            // Keeps the rule that a key which "changes" has at least one move.
            if (key.moves.empty()) {
                lacks("key \"" + name + "\" maps no picture to another");
            }
        }
        parsed.keys.push_back(std::move(key));
    }
    return parsed;
}

} // namespace

const Description& read()
{
    // A local static is initialized by whichever call comes first, so the order in which source
    // files set up their globals does not matter.
    static const Description description = [] {
        try {
            std::ifstream file(SQUARE_DESCRIPTION_FILE);
            if (!file) {
                lacks("cannot be opened");
            }
            return parse(Json::parse(file));
        } catch (const std::exception& error) {
            // Syntax errors from the JSON library and numbers too large for stoi arrive here too,
            // as they also derive from std::exception.
            std::fprintf(stderr, "%s: %s\n", SQUARE_DESCRIPTION_FILE, error.what());
            std::exit(1);
        }
    }();
    return description;
}

} // namespace window_kit::description
