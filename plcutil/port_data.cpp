// The one instance of each port data object, exported to the plug-ins.
#include "plcutil/plcutil.h"

// Entry n: the two decimal digits of n, then two NULs.
#define DEC_ASC(n) {static_cast<char>('0' + (n) / 10), static_cast<char>('0' + (n) % 10), 0, 0}
// Expands to ten consecutive entries; t is pasted without parentheses, so pass a plain digit: t =
// 4 gives 40 to 49, and 47 becomes '4', '7'.
#define DEC_ASC10(t) DEC_ASC(t * 10 + 0), DEC_ASC(t * 10 + 1), DEC_ASC(t * 10 + 2), DEC_ASC(t * 10 + 3), \
    DEC_ASC(t * 10 + 4), DEC_ASC(t * 10 + 5), DEC_ASC(t * 10 + 6), DEC_ASC(t * 10 + 7),                 \
    DEC_ASC(t * 10 + 8), DEC_ASC(t * 10 + 9)

extern "C" {
PLC_CONFIG plc_com_config{};
// Set from a constant address, so it is valid before any start-up code runs, though the settings
// read as zeros until filled.
PLC_CONFIG* com_config = &plc_com_config;

// The rows must stay in ascending order because the index is the number itself; an index above 99
// reads past the table.
char dec_to_asc[100][4] = {DEC_ASC10(0), DEC_ASC10(1), DEC_ASC10(2), DEC_ASC10(3), DEC_ASC10(4),
                            DEC_ASC10(5), DEC_ASC10(6), DEC_ASC10(7), DEC_ASC10(8), DEC_ASC10(9)};

uint8_t plc_received = 0;
uint16_t plc_recv_len = 0;
uint8_t plc_receive_start = 0;
uint8_t general_port = 0;
uint8_t plc_str_sending = 0;
uint8_t token_backup_buff[TOKEN_BACKUP_BUFF_SIZE] = {};

uint8_t plc_send_buff[PLC_SEND_BUFF_SIZE] = {};
uint16_t plc_send_len = 0;
uint8_t plc_recv_buff[PLC_RECV_BUFF_SIZE] = {};
uint8_t plc_recv_buff_4K[PLC_RECV_BUFF_4K_SIZE] = {};
SIO_PARAM plc_speed = {};
uint8_t plc_sent = 0;
uint8_t plc_send_error = 0;
uint8_t plc_send_timeout = 0;
uint8_t plc_recv_timeout = 0;
uint8_t plc_recv_error = 0;
uint8_t plc_recv_check = 0;
uint8_t plc_rcv_processing = 0;
uint16_t plc_sndcnt = 0;
const uint8_t* plc_option = nullptr;
uint16_t rs485_wait_msec = 0;

uint8_t tool_send_buff[TOOL_BUFF_SIZE] = {};
uint8_t tool_recv_buff[TOOL_BUFF_SIZE] = {};
uint32_t tool_send_len = 0;
uint32_t tool_recv_len = 0;
// Starting at 0 leaves the port with the receive threads, as after tool_release_frame.
uint8_t tool_received = 0;
uint8_t tool_input_port = 0;
}
