// How the call log writes its arguments, for the log and for its reader.
#pragma once

#include <cstdio>
#include <string>

namespace call_log
{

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
