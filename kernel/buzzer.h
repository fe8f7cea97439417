// Buzzer.
#pragma once

#include "kernel/types.h"

// Beeps.
void beep_off();
void beep_x3();
void wait_beep_off();
BOOL is_conti_beep_on();
