// Host board: the PLC serial ports.
//
// On the host the serial device nodes ("/dev/ttymxc0", "/dev/ttymxc1"),
// mapped below the board root, are links to pseudo-terminals whose other end
// a test or a PLC simulator holds. Where the root has nothing at a node, the
// panel makes the port's stand-in itself when it opens it: a pseudo-terminal
// whose panel end it holds and whose other end, a terminal device a tool or
// test opens, is linked beside the node ("<node>.peer", e.g.
// "/dev/ttymxc1.peer") while the panel runs. The panel also keeps that end
// open itself, so that the line stays up while no tool holds it; bytes it
// sends then wait in the line. (The link is made anew at each start: a
// terminal number is given out again once its process is gone.)
//
// A pseudo-terminal carries bytes but no line: it forces eight data bits
// without parity whatever is asked for and counts no line errors. For a port that is a pseudo-terminal this stand-in
// therefore keeps a state file beside the node ("<node>.line", e.g.
// "/dev/ttymxc0.line") with this layout (little-endian):
//   0  uint32  framing errors counted on the line
//   4  uint32  parity errors
//   8  uint32  overruns
//  12  uint32  breaks
//  16  uint32  c_iflag of the settings last applied
//  20  uint32  c_oflag
//  24  uint32  c_cflag
//  28  uint32  c_lflag
//  32  uint32  speed in baud (0 for B0)
//  36  uint32  bytes the panel has read from the port (the UART's rx count)
// On the board the calls go straight to the device.
#pragma once

#include <termios.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t BOARD_SERIAL_STATE_SIZE = 40;

// Line-error counts of a port (the fields the panel reads).
typedef struct _BOARD_SERIAL_ICOUNT {
    uint32_t frame;
    uint32_t parity;
    uint32_t overrun;
    uint32_t brk;
} BOARD_SERIAL_ICOUNT;

// Panel side, in place of open, tcsetattr and ioctl(TIOCGICOUNT) on a
// serial device node. board_serial_open returns a descriptor or -1 (errno
// set); below a board root with nothing at the node it makes the stand-in
// above. board_serial_tcsetattr applies the settings and, on a
// pseudo-terminal, records them. board_serial_icount reads the line-error
// counts: 0, or -1 with errno set.
int board_serial_open(std::string_view panel_path, int flags);
int board_serial_tcsetattr(int fd, int action, const struct termios* t);
int board_serial_icount(int fd, BOARD_SERIAL_ICOUNT* count);
// read() on the port; on a pseudo-terminal the bytes read are counted.
ssize_t board_serial_read(int fd, void* buf, size_t len);
// Forgets a descriptor and closes it.
int board_serial_close(int fd);
// tcgetattr on the port; while its line is down (below) the settings the
// panel last applied, which the line gets again when it comes back.
int board_serial_tcgetattr(int fd, struct termios* t);

// A line whose other end is gone: poll reports a hang-up on the port, or a
// read fails or gives nothing (on the host board, the pseudo-terminal of a
// PLC simulator that ended). Its reader does not spin on it and counts no
// line error for it: it calls board_serial_line_down and waits the time
// returned before it looks at the port again, 5 ms at first and twice as
// long each time the line is still down, up to 50 ms; bytes read again
// start the next wait at 5 ms (board_serial_line_up). On the host board
// each call also opens the node again by its path: a simulator started
// again on a terminal that the node names (a link moved to it) is picked
// up (the wait is then 0: look at once), with the settings last applied.
// Until then the dead terminal stays open: its number goes to no other
// program, whose terminal (a terminal window, another panel's line) the
// node would otherwise name. The descriptor keeps its number throughout,
// so whoever holds it (the send path on another thread) goes on using it.
// On the board the serial lines never hang up and only the wait applies.
constexpr int BOARD_SERIAL_DOWN_FIRST_MS = 5;
constexpr int BOARD_SERIAL_DOWN_LAST_MS = 50;
typedef struct _BOARD_SERIAL_DOWN {
    int wait_ms;  // the last wait; 0 while the line is up
} BOARD_SERIAL_DOWN;
int board_serial_line_down(int fd, BOARD_SERIAL_DOWN* down);
inline void board_serial_line_up(BOARD_SERIAL_DOWN* down) { down->wait_ms = 0; }
// Whether poll's revents for a port tell that its other end is gone.
bool board_serial_hung_up(short revents);

// Host side, for tools and tests: the settings the panel last applied to a
// port (speed in baud), and line errors to count on it. False when the
// port has no state file.
bool board_serial_get_line(std::string_view panel_path, struct termios* t, uint32_t* baud);
bool board_serial_add_errors(std::string_view panel_path, uint32_t frame, uint32_t parity);
// Bytes the panel has read from a port so far; 0 when it has no state file.
uint32_t board_serial_rx_count(std::string_view panel_path);

// The panel path of the other end of a stand-in the panel made for a node.
std::string board_serial_peer_path(std::string_view panel_path);
