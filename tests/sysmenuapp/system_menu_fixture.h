// The system menu as an operator meets it on the host board: a root made
// by mkroot (which installs the menu files the build generated), panelapp
// started on it, the gesture and the buttons pressed through panelsim, the
// LCD read back with fbdump and compared with golden pictures
// (tests/sysmenuapp/golden/<name>_<MODEL>.png). Where the buttons are is
// taken from the generator's own layout of the screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostrun/hostrun_fixture.h"
#include "system_menu.h"

class SystemMenuRun : public HostRun {
protected:
    void SetUp() override;
    void TearDown() override;

    // The menu of a portrait panel (a configuration with this model's
    // vertical-mount code): its screens and the gesture's corners.
    void use_portrait();
    // The screen as the menu file of this model holds it.
    const sysmenu::BuiltScreen& screen(uint16_t number) const;
    // The button of a screen by its label, the `nth` of that label from
    // the screen's start (the LCD adjustment has a row of "+1" and "-1"
    // for each value); a failed assertion when none.
    sysmenu::Element button(uint16_t number, const std::string& label, int nth = 0) const;

    // panelapp on the root, up to its main loop.
    void start();
    // The three-corner gesture (top-left held 1 s, then top-right and
    // bottom-right within 2 s), repeated until the top screen shows (the
    // golden picture `top`: the driver's version on it differs).
    bool open_menu(const std::string& top = "top");
    // Presses the centre of a button for 150 ms.
    void press(uint16_t number, const std::string& label, int nth = 0);
    void press(const sysmenu::BuiltScreen& s, const sysmenu::Element& b);
    void tap(int x, int y, int ms = 150);
    // The LCD shows the golden picture `name` (waits for it). A picture
    // that never matches is written to <build>/sysmenu-actual/ to look at.
    bool shows(const std::string& name, int ms = 60000);
    // The same, without reporting a failure: for a look that is retried.
    bool holds_golden(const std::string& name, int ms);
    // How long a taken press may take to change the LCD of a busy machine.
    static constexpr int PRESS_TAKEN_MS = 20000;
    // Presses the button until the LCD changes, then waits for the picture:
    // a press that comes while the panel is still finishing a screen change
    // is not taken, and is repeated; a taken press never is.
    bool press_to(uint16_t number, const std::string& label, const std::string& picture);
    // Presses the button until the LCD changes; `after` the picture it
    // changed to, once it holds still.
    bool press_changes(uint16_t number, const std::string& label, Picture* after, int nth = 0);
    // The exit status once panelapp ended within `ms`, else -1 (and, for
    // `ms` above 0, a failure that says what each of its threads does). An
    // ending panel on a machine busy with builds was seen to need more
    // than a minute.
    int ended(int ms = 120000);

    // The landscape screen the picture shows, told by its title bar (the
    // error box's corner left out) and the grey faces of its buttons:
    // `expected` when it is one of them, else the one with the most buttons;
    // `expected` also when the picture has no title bar and that screen has
    // none but its buttons are there; 0 when none.
    uint16_t screen_shown(const Picture& p, uint16_t expected = 0) const;

    // The ZB simulator as its own program on a pseudo-terminal linked as the
    // PLC port (it prints what it does into <root>/zbsim.log); stopped at the
    // end of the test.
    void start_zbsim(const std::vector<std::string>& args);
    std::string zbsim_log() const;

    std::vector<sysmenu::BuiltScreen> screens_;
    bool portrait_ = false;
    pid_t zbsim_ = -1;
};
