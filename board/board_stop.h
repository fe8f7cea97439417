// Ending panelapp on the host board: SIGTERM and SIGINT ask the main loop
// to stop after its current pass, and panelapp then exits with status 0.
// (On the panel nothing sends them; the process ends through a restart.)
#pragma once

// Installs the handlers for SIGTERM and SIGINT.
void board_catch_stop_signals();
// A stop was asked for.
bool board_stop_requested();
// Asks for a stop as the signals do (for tests and tools in-process).
void board_request_stop();
void board_clear_stop_request();
