// What the program does, as description.json says, read from that file when
// the tests start: its title, its window's size, its start-up calls, its
// pictures and its keys (the file's "about" says what each means).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace window_kit
{

namespace description
{

struct Picture {
    std::string name;
    std::vector<std::string> calls;
};

// A key by its X name; its effect "draws", "ends" or "changes", and for the
// last, the pictures its press turns into others.
struct Key {
    std::string name;
    std::string effect;
    std::vector<std::pair<std::string, std::string>> moves;
};

struct Description {
    std::string title;
    int width = 0;
    int height = 0;
    std::vector<std::string> startup;
    std::vector<Picture> pictures;
    std::vector<Key> keys;
};

// The description, read once. A file that cannot be read, or that lacks
// something the tests need, ends the process with status 1 and one line on
// stderr naming description.json and what is wrong.
const Description& read();

inline const std::vector<std::string>& startup = read().startup;
inline const std::vector<Picture>& pictures = read().pictures;
inline const std::vector<Key>& keys = read().keys;

} // namespace description

inline const std::string& window_title = description::read().title;
inline const int window_width = description::read().width;
inline const int window_height = description::read().height;

} // namespace window_kit
