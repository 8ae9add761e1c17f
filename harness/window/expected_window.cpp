/*
 * Replays the description's GL calls, held as text, in a small software renderer and compares
 * images read from a window with the result. Each call string is parsed, applied to a Drawing that
 * carries GL's state, and at glEnd turned into filled triangles. A drawing is kept twice, with
 * edge pixels filled and unfilled, and the comparisons accept a pixel that matches either.
 * expected_image caches the finished pairs by picture and size, and the comparison functions draw
 * on it, returning an empty string for a match and a readable account otherwise.
 */
#include "expected_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace window_kit
{

namespace
{

// Being noreturn lets picture_calls end in a call to this without a return value after it.
[[noreturn]] void description_lacks(const std::string& what)
{
    throw std::runtime_error("description.json: " + what);
}

// One call as the call log writes it, "glColor3ub(0, 0, 255)": its name and
// its numeric arguments.
struct Call {
    std::string name;
    std::vector<double> arguments;
};

// Splits at the first "(" and the last ")": "glColor3ub(0, 0, 255)" gives the name "glColor3ub"
// and the arguments 0, 0 and 255, while "glEnd()" gives no arguments.
Call parse_call(const std::string& text, const std::string& where)
{
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        description_lacks(where + " has \"" + text + "\", which is not a call");
    }
    Call call{text.substr(0, open), {}};
    // SDL's calls are not drawn; their arguments need not be numbers.
    if (call.name.rfind("gl", 0) != 0) {
        return call;
    }
    std::string list = text.substr(open + 1, close - open - 1);
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream in(list);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        // strtod also reads hexadecimal, so "0x4000" becomes 16384. It stops at the first
        // character it cannot use, so anything but the word's end there means the word is not a
        // number.
        const double value = std::strtod(word.c_str(), &end);
        if (*end != '\0') {
            description_lacks(where + " has \"" + text + "\", whose arguments are not numbers");
        }
        call.arguments.push_back(value);
    }
    return call;
}

// Positions are stored as the call gave them, in normalised device coordinates; draw_primitive
// converts a copy to pixels. Colour channels run from 0 to 1.
struct Vertex {
    double x;
    double y;
    std::array<double, 3> colour;
};

// GL's state as the drawing needs it, and the picture so far: with the
// pixels whose centres lie exactly on a triangle's edge filled, and with
// them left as they were. GL fills such a pixel for one of the triangles
// that share the edge, and on a triangle's outer edge which side owns it is
// the implementation's rule (its window's y runs up, a page's down): the
// picture may show either.
struct Drawing {
    Image image;
    Image untied;
    // Black for clearing and white for drawing are GL's own initial values, in force until a call
    // changes them.
    std::array<double, 3> clear{0, 0, 0};
    std::array<double, 3> colour{1, 1, 1};
    // -1 stands for no open glBegin. It matches no case in draw_primitive, so a glEnd without its
    // glBegin throws.
    long mode = -1;
    std::vector<Vertex> vertices;
};

// Clamping comes before the conversion because blended weights may stray slightly past 0 or 1, and
// a value out of range would wrap in a byte. Halves round up: 0.5 gives 127.5, stored as 128.
std::uint8_t to_byte(double value)
{
    return static_cast<std::uint8_t>(std::lround(255 * std::clamp(value, 0.0, 1.0)));
}

// Fills the pixels whose centres lie in the triangle (window coordinates,
// y down), edges included, with the vertices' colours blended; in `untied`,
// only those strictly inside.
void fill_triangle(Image& image, Image& untied, const Vertex& a, const Vertex& b, const Vertex& c)
{
    // Within this of an edge, in the triangle's own coordinates, a pixel's
    // centre is on it: far below a pixel at any window size.
    constexpr double on_edge = 1e-9;
    // Twice the signed area. Dividing by it makes the weights positive inside the triangle
    // whichever way round its corners run. For a (0,0), b (4,0), c (0,4) it is 16, and the centre
    // of pixel (0,0) gets the weights 0.75, 0.125 and 0.125.
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Corners on one line enclose no pixel, and the weights below would divide by zero.
    if (area == 0) {
        return;
    }
    // The triangle's bounding box, cut to the image so that corners outside the window never lead
    // to a write outside `bytes`. The right and bottom bounds are exclusive: with a largest x of
    // 3.5, the loop still reaches pixel 3, whose centre is at 3.5.
    const int left = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int right = std::min(image.width, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int top = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int bottom =
        std::min(image.height, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            const double wc = 1 - wa - wb;
            // A negative weight puts the centre beyond the edge opposite that corner.
            if (wa < -on_edge || wb < -on_edge || wc < -on_edge) {
                continue;
            }
            // In the triangle (0,0), (4,0), (0,4), pixel (3,0) has its centre (3.5,0.5) on the
            // slanting edge, so wa is 0: `image` takes the colour and `untied` keeps what it had.
            const bool inside = wa > on_edge && wb > on_edge && wc > on_edge;
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                               static_cast<size_t>(x)) *
                              3;
            for (size_t i = 0; i < 3; ++i) {
                image.bytes[at + i] =
                    to_byte(wa * a.colour[i] + wb * b.colour[i] + wc * c.colour[i]);
                if (inside) {
                    untied.bytes[at + i] = image.bytes[at + i];
                }
            }
        }
    }
}

// Draws what glBegin .. glEnd gave, as GL splits each mode into triangles.
void draw_primitive(Drawing& drawing, const std::string& where)
{
    // A copy, so that the conversion to pixels leaves the recorded vertices as they were given.
    std::vector<Vertex> v = drawing.vertices;
    // Normalised device coordinates to the window's pixels (y down).
    for (Vertex& vertex : v) {
        // Maps -1..1 to the full width and height. In an image 640 x 480, the point (0.5, 0.5)
        // lands at (480, 120), since y is flipped.
        vertex.x = (vertex.x + 1) / 2 * drawing.image.width;
        vertex.y = (1 - vertex.y) / 2 * drawing.image.height;
    }
    const auto fill = [&](size_t i, size_t j, size_t k) {
        fill_triangle(drawing.image, drawing.untied, v[i], v[j], v[k]);
    };
    const size_t n = v.size();
    switch (drawing.mode) {
    case 0x4: // GL_TRIANGLES
        // Written as i + 3 <= n because n - 3 would wrap round for fewer than three vertices.
        // Vertices left over at the end draw nothing.
        for (size_t i = 0; i + 3 <= n; i += 3) {
            fill(i, i + 1, i + 2);
        }
        break;
    case 0x5: // GL_TRIANGLE_STRIP
    case 0x8: // GL_QUAD_STRIP
        // Each vertex from the third on closes a triangle with the two before it: four vertices
        // give (0,1,2) and (1,2,3). The winding alternates, which fill_triangle allows for.
        for (size_t i = 0; i + 3 <= n; ++i) {
            fill(i, i + 1, i + 2);
        }
        break;
    case 0x6: // GL_TRIANGLE_FAN
    case 0x9: // GL_POLYGON
        // All triangles share vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4). For a
        // polygon this relies on its being convex, as GL requires.
        for (size_t i = 1; i + 2 <= n; ++i) {
            fill(0, i, i + 1);
        }
        break;
    case 0x7: // GL_QUADS
        // Each group of four is cut along the diagonal from its first corner to its third.
        for (size_t i = 0; i + 4 <= n; i += 4) {
            fill(i, i + 1, i + 2);
            fill(i, i + 2, i + 3);
        }
        break;
    default:
        description_lacks(where + " draws with glBegin(0x" + [&] {
            std::ostringstream hex;
            hex << std::hex << drawing.mode;
            return hex.str();
        }() + "), which the tests cannot draw: they draw triangles, quadrilaterals and polygons");
    }
}

// Applies `calls` to the drawing, in order.
void draw_calls(Drawing& drawing, const std::vector<std::string>& calls, const std::string& where)
{
    for (const std::string& text : calls) {
        const Call call = parse_call(text, where);
        const auto& a = call.arguments;
        // Must run before any a[i] is read: the exact count is what keeps the indexing below
        // within the arguments.
        const auto needs = [&](size_t count) {
            if (a.size() != count) {
                description_lacks(where + " has \"" + text + "\", which takes " +
                                  std::to_string(count) + " arguments");
            }
        };
        // These change no pixel of the drawing, so they are passed over whatever their arguments.
        if (call.name.rfind("gl", 0) != 0 || call.name == "glFlush") {
            continue;
        }
        if (call.name == "glClearColor") {
            needs(4);
            drawing.clear = {a[0], a[1], a[2]};
        } else if (call.name == "glClear") {
            needs(1);
            // The mask may combine several buffers; without the colour bit the pixels stay as they
            // are.
            if ((static_cast<long>(a[0]) & 0x4000) != 0) { // GL_COLOR_BUFFER_BIT
                for (size_t i = 0; i < drawing.image.bytes.size(); ++i) {
                    drawing.image.bytes[i] = to_byte(drawing.clear[i % 3]);
                }
                // After a clear no pixel depends on an edge, so both drawings start again from the
                // same bytes.
                drawing.untied.bytes = drawing.image.bytes;
            }
        } else if (call.name == "glBegin") {
            needs(1);
            drawing.mode = static_cast<long>(a[0]);
            drawing.vertices.clear();
        } else if (call.name == "glColor3ub") {
            needs(3);
            // Brings 0..255 to the 0..1 of the other colours; to_byte later undoes it, so 255
            // comes back as 255.
            drawing.colour = {a[0] / 255, a[1] / 255, a[2] / 255};
        } else if (call.name == "glVertex2d") {
            needs(2);
            // The vertex keeps the colour current at this moment; a later glColor3ub affects only
            // the vertices after it.
            drawing.vertices.push_back({a[0], a[1], drawing.colour});
        } else if (call.name == "glEnd") {
            needs(0);
            draw_primitive(drawing, where);
            drawing.mode = -1;
        } else {
            description_lacks(where + " calls " + call.name +
                              ", which the tests cannot draw: they know glClearColor, glClear, "
                              "glBegin, glColor3ub, glVertex2d, glEnd and glFlush");
        }
    }
}

// The pointer refers into description::keys and is null for a name not listed there, which callers
// must check.
const description::Key* find_key(const std::string& name)
{
    for (const description::Key& key : description::keys) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

std::string picture_name(const std::string& picture)
{
    return "picture \"" + picture + "\" of description.json";
}

} // namespace

bool close_enough(const Rgb& a, const Rgb& b)
{
    return std::abs(a.red - b.red) <= colour_tolerance &&
           std::abs(a.green - b.green) <= colour_tolerance &&
           std::abs(a.blue - b.blue) <= colour_tolerance;
}

const std::string& first_picture()
{
    // Needs at least one picture in the description, as front() of an empty container is
    // undefined.
    return description::pictures.front().name;
}

const std::vector<std::string>& picture_calls(const std::string& picture)
{
    for (const description::Picture& each : description::pictures) {
        if (each.name == picture) {
            return each.calls;
        }
    }
    description_lacks(R"("pictures" holds no picture ")" + picture + "\"");
}

// Names come in the description's order; an effect that no key has gives an empty list.
std::vector<std::string> keys_that(const std::string& effect)
{
    std::vector<std::string> names;
    for (const description::Key& key : description::keys) {
        if (key.effect == effect) {
            names.push_back(key.name);
        }
    }
    return names;
}

std::string picture_after_press(const std::string& key, const std::string& picture)
{
    // An unknown key and a known key with no move from this picture both fall through to the
    // unchanged picture.
    if (const description::Key* found = find_key(key)) {
        for (const auto& [from, to] : found->moves) {
            if (from == picture) {
                return to;
            }
        }
    }
    return picture;
}

const ExpectedImage& expected_image(const std::string& picture, int width, int height)
{
    // A map's entries stay put as others are added, so references handed out earlier remain valid.
    // Calls must not overlap on several threads, since nothing guards the map.
    static std::map<std::tuple<std::string, int, int>, ExpectedImage> drawn;
    const auto key = std::make_tuple(picture, width, height);
    if (const auto found = drawn.find(key); found != drawn.end()) {
        return found->second;
    }
    // Starts from fresh GL state each time: the start-up calls, then optionally another picture's
    // frame, then the wanted one.
    const auto draw = [&](const std::string* before) {
        Drawing drawing;
        // The vector's bytes start at zero, so both drawings are black until something is drawn.
        drawing.image = {width, height,
                         std::vector<std::uint8_t>(static_cast<size_t>(width) *
                                                   static_cast<size_t>(height) * 3)};
        drawing.untied = drawing.image;
        draw_calls(drawing, description::startup, "\"startup\"");
        if (before != nullptr) {
            draw_calls(drawing, picture_calls(*before), picture_name(*before));
        }
        draw_calls(drawing, picture_calls(picture), picture_name(picture));
        return ExpectedImage{std::move(drawing.image), std::move(drawing.untied)};
    };
    ExpectedImage image = draw(nullptr);
    // Each frame must show its picture whatever frame came before: one that
    // does not clear, or one that sets GL state another frame keeps, shows
    // something the description cannot tell.
    for (const description::Picture& before : description::pictures) {
        const ExpectedImage after = draw(&before.name);
        if (after.image.bytes != image.image.bytes || after.untied.bytes != image.untied.bytes) {
            description_lacks(picture_name(picture) + " comes out differently after " +
                              picture_name(before.name) +
                              ": a frame must clear first, and state set once belongs in "
                              "\"startup\"");
        }
    }
    return drawn.emplace(key, std::move(image)).first->second;
}

std::string picture_differences(const Image& image, int reported, int scale,
                                const std::string& picture)
{
    // Equal sizes are settled first because the loops below read both images at the same
    // coordinates. A 400 x 300 window at scale 2 needs an image of exactly 800 x 600.
    if (image.width != window_width * scale || image.height != window_height * scale) {
        return "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", expected " + std::to_string(window_width * scale) +
               " x " + std::to_string(window_height * scale) + " (the window of description.json" +
               (scale == 1 ? "" : " at " + std::to_string(scale) + " pixels to its pixel") + ")";
    }
    const ExpectedImage& expected = expected_image(picture, image.width, image.height);
    std::string first;
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb wanted = expected.image.at(x, y);
            const Rgb observed = image.at(x, y);
            // All three channels must match the same drawing; red from one and blue from the other
            // will not do.
            if (close_enough(wanted, observed) ||
                close_enough(expected.untied.at(x, y), observed)) {
                continue;
            }
            // Counting goes on past `reported`, so the total is complete even though only the
            // first few are listed.
            if (++wrong <= reported) {
                first += "\n  at (" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                         to_string(wanted) + " observed " + to_string(observed);
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " of " + std::to_string(image.width * image.height) +
           " pixels differ from " + picture_name(picture) + " by more than " +
           std::to_string(colour_tolerance) + "/255 in a channel; the first:" + first;
}

std::string cornered_picture_differences(const Image& image, const std::string& picture)
{
    // Too small to crop, so the size mismatch is left for picture_differences to report.
    if (image.width < window_width || image.height < window_height) {
        return picture_differences(image, 10, 1, picture);
    }
    std::string differences =
        picture_differences(image.crop(0, 0, window_width, window_height), 10, 1, picture);
    std::string first;
    int lit = 0;
    for (int y = 0; y < image.height; ++y) {
        // Rows beside the picture start at its right edge, rows below it at 0, so the picture's
        // own area is not judged twice.
        for (int x = y < window_height ? window_width : 0; x < image.width; ++x) {
            const Rgb observed = image.at(x, y);
            // `lit` rises only when the first test finds a pixel that is not black within the
            // tolerance: (3,3,3) passes as black, (4,0,0) does not.
            if (!close_enough(observed, Rgb{}) && ++lit <= 10) {
                first += "\n  at (" + std::to_string(x) + "," + std::to_string(y) +
                         ") expected (0,0,0) observed " + to_string(observed);
            }
        }
    }
    if (lit > 0) {
        differences += std::string(differences.empty() ? "" : "\n") + std::to_string(lit) +
                       " pixels of the " + std::to_string(image.width) + " x " +
                       std::to_string(image.height) + " image around " + picture_name(picture) +
                       " in its top left corner are not black; the first:" + first;
    }
    return differences;
}

std::string scaled_picture_differences(const Image& image, int slack, const std::string& picture,
                                       int edge)
{
    // Drawn at the window's own size and then sampled, because the image shows scaled pixels, not
    // the calls drawn afresh at a larger size.
    const ExpectedImage& source = expected_image(picture, window_width, window_height);
    // The smaller ratio lets the whole picture fit. A 400 x 300 window in a 1000 x 600 image has
    // ratios 2.5 and 2, so it is shown at 800 x 600 with `left` 100 and `top` 0.
    const double scale = std::min(static_cast<double>(image.width) / window_width,
                                  static_cast<double>(image.height) / window_height);
    const double left = (image.width - window_width * scale) / 2;
    const double top = (image.height - window_height * scale) / 2;
    // The picture's colour under the centre of the image's pixel (x, y),
    // with the pixels centred on an edge drawn or, `untied`, not.
    const auto expected_at = [&](int x, int y, bool untied = false) -> Rgb {
        const double sx = (x + 0.5 - left) / scale;
        const double sy = (y + 0.5 - top) / scale;
        // Must come before the casts, which truncate towards zero: with `left` 100 and scale 2, x
        // = 99 gives sx = -0.25, which would otherwise count as column 0. It also covers
        // neighbours that lie outside the image.
        if (sx < 0 || sy < 0 || sx >= window_width || sy >= window_height) {
            return {0, 0, 0};
        }
        return (untied ? source.untied : source.image)
            .at(static_cast<int>(sx), static_cast<int>(sy));
    };
    // Scaled up with a linear filter, an edge spreads over about `scale`
    // pixels: the slack grows with it.
    const int reach = std::max(slack, static_cast<int>(std::ceil(scale / 2)) + 1);
    std::string first;
    int wrong = 0;
    for (int y = edge; y < image.height - edge; ++y) {
        for (int x = edge; x < image.width - edge; ++x) {
            const Rgb observed = image.at(x, y);
            const Rgb centre = expected_at(x, y);
            if (close_enough(centre, observed) || close_enough(expected_at(x, y, true), observed)) {
                continue;
            }
            // Near an edge, any blend of the colours around, in either drawing.
            Rgb low = centre;
            Rgb high = centre;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    for (const bool untied : {false, true}) {
                        const Rgb near = expected_at(x + dx, y + dy, untied);
                        low = {std::min(low.red, near.red), std::min(low.green, near.green),
                               std::min(low.blue, near.blue)};
                        high = {std::max(high.red, near.red), std::max(high.green, near.green),
                                std::max(high.blue, near.blue)};
                    }
                }
            }
            const auto within = [](int value, int lowest, int highest) {
                return value >= lowest - colour_tolerance && value <= highest + colour_tolerance;
            };
            if (within(observed.red, low.red, high.red) &&
                within(observed.green, low.green, high.green) &&
                within(observed.blue, low.blue, high.blue)) {
                continue;
            }
            if (++wrong <= 10) {
                first += "\n  at (" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                         to_string(centre) + " observed " + to_string(observed);
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    std::ostringstream times;
    // Three significant digits: a scale of 4/3 prints as 1.33.
    times.precision(3);
    times << scale;
    return std::to_string(wrong) + " of " + std::to_string(image.width * image.height) +
           " pixels of the " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " image differ from " + picture_name(picture) + " scaled " + times.str() +
           " times to fit, centred, black around it; the first:" + first;
}

Observed watch_for_picture(XClient& client, WindowId window, std::chrono::milliseconds timeout,
                           const std::string& picture)
{
    // A steady clock keeps the timeout right if the system's time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // This text stands until a capture succeeds. A capture that fails later leaves the last frame
    // and its differences in place.
    Observed observed{std::nullopt, "the window could not be read (is it wholly on the screen?)"};
    for (;;) {
        if (auto image = client.capture(window)) {
            observed.frame = std::move(image);
            observed.differences = picture_differences(*observed.frame, 10, 1, picture);
            if (observed.differences.empty()) {
                return observed;
            }
        }
        // Checked after the capture, so even a zero timeout looks at the window once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return observed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace window_kit
