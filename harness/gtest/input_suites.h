// The input suites that every platform's tests run, written once: input that
// draws a frame and nothing more, the keys that end the program, and those
// that change its picture, each read from the window's pixels. What a
// platform can see beyond the pixels (the call log on X11, the files beside
// the program under Wine) it checks in its own InputChecks, which the file
// that includes this one defines with input_checks().
#pragma once

#include "test_support.h"

#include <memory>
#include <string>

namespace testkit
{

// What a platform checks at each step of the suites: nothing, where it does
// not say, but for what the input drew and the close, which every platform
// checks.
class InputChecks
{
  public:
    virtual ~InputChecks() = default;
    // Once the window shows, before anything is sent to it.
    virtual void started(run_kit::SquareRun& /*run*/) {}
    // Just before input is sent.
    virtual void before_input(run_kit::SquareRun& /*run*/) {}
    // Input that draws a frame of the same picture has been sent.
    virtual void drew(run_kit::SquareRun& run, const InputCase& input) = 0;
    // A key that ends the program has ended it, with status 0.
    virtual void ended_by_key(run_kit::SquareRun& /*run*/) {}
    // A press of `key` has been sent, which turns picture `from` into `to`.
    virtual void pressed(run_kit::SquareRun& /*run*/, const std::string& /*key*/,
                         const std::string& /*from*/, const std::string& /*to*/)
    {
    }
    // Its release has been sent, which draws `to` again.
    virtual void released(run_kit::SquareRun& /*run*/, const std::string& /*key*/,
                          const std::string& /*to*/)
    {
    }
    // Closes the window, and checks the end of the run.
    virtual void close(run_kit::SquareRun& run) = 0;
};

// This platform's checks, for one test.
std::unique_ptr<InputChecks> input_checks();

template <typename Parameter> class InputSuite : public testing::TestWithParam<Parameter>
{
  protected:
    // Starts the program, checks its first picture, and gives its window
    // the pointer and the keyboard focus; false (with a failure) when no
    // window showed.
    bool start()
    {
        checks_->started(run_);
        const window_kit::WindowId window = run_.window();
        EXPECT_NE(window, 0u) << evidence(run_);
        if (window == 0) {
            return false;
        }
        EXPECT_EQ(run_.expect_picture(test_name() + ".before"), "") << evidence(run_);
        run_.client().move_pointer(window, window_kit::window_width / 2,
                                   window_kit::window_height / 2);
        run_.client().give_focus(window);
        return true;
    }

    run_kit::SquareRun run_;
    std::unique_ptr<InputChecks> checks_ = input_checks();
};

} // namespace testkit

class InputEvent : public testkit::InputSuite<testkit::InputCase>
{
};
class EndingKey : public testkit::InputSuite<std::string>
{
};
class PictureKey : public testkit::InputSuite<std::string>
{
};

// Pointer motion, buttons and the keys that only draw leave the program
// running and its picture as it was.
TEST_P(InputEvent, GivesOneFrameEachAndDoesNotEndTheProgram)
{
    ASSERT_TRUE(start());
    checks_->before_input(run_);
    GetParam().send(run_.client(), run_.window());
    checks_->drew(run_, GetParam());
    EXPECT_TRUE(run_.program().running())
        << "the input ended the program; description.json says it draws one frame of the same "
           "picture"
        << testkit::evidence(run_);
    // Every frame is drawn from a cleared buffer, so the picture is unchanged.
    EXPECT_EQ(run_.expect_picture(testkit::test_name()), "") << testkit::evidence(run_);
    checks_->close(run_);
}

INSTANTIATE_TEST_SUITE_P(Loop, InputEvent, testing::ValuesIn(testkit::input_cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Each key that ends the program (description.json's keys that "end"; none,
// as the program comes) ends it after that key's frame, with status 0.
TEST_P(EndingKey, EndsTheProgramWithStatus0)
{
    ASSERT_TRUE(start());
    checks_->before_input(run_);
    testkit::press_key(run_.client(), GetParam().c_str());
    const std::optional<int> status = run_.wait(std::chrono::seconds(20));
    EXPECT_EQ(status, std::optional<int>(0))
        << window_kit::describe_status(status) << ": description.json says " << GetParam()
        << " ends the program" << testkit::evidence(run_);
    if (status == std::optional<int>(0)) {
        checks_->ended_by_key(run_);
    }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndingKey);
INSTANTIATE_TEST_SUITE_P(Keys, EndingKey, testing::ValuesIn(window_kit::keys_that("ends")),
                         [](const auto& param) { return param.param; });

// Each key that changes the picture (description.json's keys that map
// pictures to pictures) changes it at its press; its release draws the same
// picture again. Pressed until the pictures come round to the first, or once
// for each picture.
TEST_P(PictureKey, ChangesThePictureAtItsPress)
{
    const std::string& key = GetParam();
    ASSERT_TRUE(start());
    std::string picture = window_kit::first_picture();
    for (size_t press = 1; press <= window_kit::description::pictures.size(); ++press) {
        const std::string next = window_kit::picture_after_press(key, picture);
        checks_->before_input(run_);
        run_.client().key(key.c_str(), true);
        checks_->pressed(run_, key, picture, next);
        EXPECT_EQ(run_.expect_picture(testkit::test_name() + "." + std::to_string(press), next), "")
            << "press " << press << " of " << key << testkit::evidence(run_);
        checks_->before_input(run_);
        run_.client().key(key.c_str(), false);
        checks_->released(run_, key, next);
        picture = next;
        if (HasFailure() || picture == window_kit::first_picture()) {
            break;
        }
    }
    checks_->close(run_);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PictureKey);
INSTANTIATE_TEST_SUITE_P(Keys, PictureKey, testing::ValuesIn(window_kit::keys_that("changes")),
                         [](const auto& param) { return param.param; });
