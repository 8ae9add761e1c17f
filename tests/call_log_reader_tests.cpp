// The call log's reader, on logs that the program is still writing.

#include "call_log_reader.h"
#include "expected_window.h"

#include <gtest/gtest.h>

#include <string>

using namespace run_kit;
using namespace window_kit;

// The reader looks while the program writes: it may see the log end
// anywhere, even inside a line (a write that spans two pages of the file
// shows its first part first). No such view strays from the description.
TEST(CallLogReader, ALogCutAnywhereIsNoFault)
{
    std::string text;
    for (const std::string& call : startup_calls) {
        text += call + "\n";
    }
    for (int frame = 0; frame < 2; ++frame) {
        text += "SDL_WaitEvent() = 1 type=4\n";
        for (const std::string& call : picture_calls(first_picture())) {
            text += call + "\n";
        }
    }
    for (size_t end = 0; end <= text.size(); ++end) {
        const CallLog log = parse_call_log(text.substr(0, end));
        ASSERT_EQ(log.problem, "")
            << "the log cut after " << end << " of " << text.size() << " bytes:\n"
            << text.substr(0, end);
    }
    EXPECT_EQ(parse_call_log(text).events.size(), 2u);
}
