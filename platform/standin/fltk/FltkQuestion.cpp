/*
 * Builds a modal Yes/No window sized to its wrapped text and loops on Fl::wait until a button or
 * the close marks the stack's Answer. Buttons reach that Answer through the window's user data;
 * the Return button is the default, so Enter presses it.
 */
#include "FltkQuestion.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

namespace {

constexpr int kMargin = 10;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kTextWidth = 360;

struct Answer {
    bool given = false;
    bool yes = false;
};

void Answered(Fl_Widget* widget, void* yes)
{
    auto* answer = static_cast<Answer*>(widget->window()->user_data());
    answer->given = true;
    answer->yes = yes != nullptr;
}

void Closed(Fl_Widget*, void* data)
{
    static_cast<Answer*>(data)->given = true; // Escape or the close: No
}

} // namespace

bool AskWithFltk(const std::string& caption, const std::string& text, bool noByDefault)
{
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = kTextWidth, textHeight = 0;
    // fl_measure wraps the text at kTextWidth and returns its height; the window ignores the
    // measured width and keeps kTextWidth.
    fl_measure(text.c_str(), textWidth, textHeight);
    const int width = kTextWidth + 2 * kMargin;
    const int height = textHeight + kButtonHeight + 3 * kMargin;
    Answer answer;
    Fl_Window window(width, height, caption.c_str());
    window.user_data(&answer);
    window.callback(Closed, &answer);
    Fl_Box message(kMargin, kMargin, kTextWidth, textHeight, text.c_str());
    message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    const int y = height - kMargin - kButtonHeight;
    // No sits at the right edge and Yes one button and margin to its left: with width 380, No is
    // at 280 and Yes at 180.
    const int noX = width - kMargin - kButtonWidth, yesX = noX - kMargin - kButtonWidth;
    Fl_Button* yes = noByDefault ? new Fl_Button(yesX, y, kButtonWidth, kButtonHeight, "Yes")
                                 : new Fl_Return_Button(yesX, y, kButtonWidth, kButtonHeight, "Yes");
    Fl_Button* no = noByDefault ? new Fl_Return_Button(noX, y, kButtonWidth, kButtonHeight, "No")
                                : new Fl_Button(noX, y, kButtonWidth, kButtonHeight, "No");
    yes->callback(Answered, &answer); // any non-null data: Yes
    no->callback(Answered, nullptr);
    window.end();
    window.set_modal();
    window.show();
    (noByDefault ? no : yes)->take_focus();
    // The loop also ends if the window is hidden some other way; answer.yes then stays false, so
    // the answer is No.
    while (!answer.given && window.shown())
        Fl::wait();
    return answer.yes;
}
