// How the call log writes its arguments, for the log and for its reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace call_log
{

// A double as the shortest decimal that reads back as the same double, as a
// person writes it: 0.7, not 0.69999999999999996.
inline std::string shortest(double value)
{
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

// A C string as a quoted literal: printable ASCII as it is, other bytes as \xHH.
inline std::string quoted(const char* text)
{
    if (text == nullptr) {
        return "NULL";
    }
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += static_cast<char>(byte);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out + "\"";
}

} // namespace call_log
