// Reverse and blink: the fetchers and compare entries of show, reverse and
// blink conditions, which write a draw code into a part's drawing entry,
// and the timer entry that reverses or blinks the part.
// Every handler takes its entry's address and returns 0; main-loop
// thread only.
#pragma once

#include "kernel/types.h"

STATUS check_reverse_value(uchar* entry);  // 0x23
STATUS reverse_compare_00(uchar* entry);  // 0x60
STATUS reverse_compare_01(uchar* entry);  // 0x61
STATUS reverse_compare_02(uchar* entry);  // 0x62
STATUS reverse_compare_03(uchar* entry);  // 0x63
STATUS reverse_compare_04(uchar* entry);  // 0x64
STATUS reverse_compare_05(uchar* entry);  // 0x65
STATUS reverse_compare_06(uchar* entry);  // 0x66
STATUS reverse_compare_07(uchar* entry);  // 0x67
STATUS reverse_compare_08(uchar* entry);  // 0x68
STATUS reverse_compare_09(uchar* entry);  // 0x69
STATUS reverse_compare_0A(uchar* entry);  // 0x6A
STATUS reverse_compare_0B(uchar* entry);  // 0x6B
STATUS reverse_compare_0C(uchar* entry);  // 0x6C
STATUS reverse_compare_not00(uchar* entry);  // 0x6D
STATUS reverse_compare_not01(uchar* entry);  // 0x6E
STATUS reverse_compare_not02(uchar* entry);  // 0x6F
STATUS reverse_compare_not03(uchar* entry);  // 0x70
STATUS reverse_compare_not04(uchar* entry);  // 0x71
STATUS reverse_compare_not05(uchar* entry);  // 0x72
STATUS reverse_compare_not06(uchar* entry);  // 0x73
STATUS reverse_compare_not07(uchar* entry);  // 0x74
STATUS reverse_compare_not08(uchar* entry);  // 0x75
STATUS reverse_compare_not09(uchar* entry);  // 0x76
STATUS reverse_compare_not0A(uchar* entry);  // 0x77
STATUS reverse_compare_not0B(uchar* entry);  // 0x78
STATUS reverse_compare_not0C(uchar* entry);  // 0x79
STATUS operate_reverse_blink(uchar* entry);  // 0x7C
