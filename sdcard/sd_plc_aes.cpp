// The SD-PLC AES keys and the in-place cipher.
#include "sdcard/sd_plc_aes.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "board/board_aes.h"
#include "board/board_path.h"
#include "kernel/message.h"

namespace {

constexpr int AES_KEY_COUNT = 3;
using AesKey = std::array<uint8_t, SD_PLC_AES_KEY_BYTES>;

// The built-in stored constants; each key byte is one of these less one.
constexpr std::array<AesKey, AES_KEY_COUNT> aes_key_stored_default = {{
    {0x52, 0x78, 0x51, 0x6E, 0x45, 0x35, 0x74, 0x59, 0x3A, 0x64, 0x57, 0x33, 0x6F, 0x4D, 0x38, 0x66},
    {0x4B, 0x21, 0x70, 0x5A, 0x37, 0x72, 0x48, 0x2E, 0x63, 0x51, 0x62, 0x34, 0x79, 0x58, 0x6B, 0x26},
    {0x29, 0x6A, 0x46, 0x55, 0x31, 0x7A, 0x4C, 0x2D, 0x69, 0x50, 0x3F, 0x77, 0x43, 0x5E, 0x30, 0x76},
}};

std::array<AesKey, AES_KEY_COUNT> aes_fix_key{};
bool aes_fix_key_built = false;

int aes_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line of exactly 32 hexadecimal digits (a line end may follow).
bool parse_stored_key(const char* line, AesKey* out) {
    size_t n = std::strcspn(line, "\r\n");
    if (n != 2 * SD_PLC_AES_KEY_BYTES) return false;
    AesKey k{};
    for (int i = 0; i < SD_PLC_AES_KEY_BYTES; ++i) {
        int hi = aes_hex_digit(line[2 * i]), lo = aes_hex_digit(line[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        k[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    *out = k;
    k.fill(0);
    return true;
}

// The stored constants: the setting's line where it is valid, else the
// built-in default. A refused line is named by its number only.
std::array<AesKey, AES_KEY_COUNT> read_stored_keys() {
    std::array<AesKey, AES_KEY_COUNT> stored = aes_key_stored_default;
    FILE* fp = std::fopen(board_path(SD_PLC_AES_KEY_FILE).c_str(), "r");
    if (fp == nullptr) return stored;
    char line[80];
    for (int i = 0; i < AES_KEY_COUNT && std::fgets(line, sizeof line, fp) != nullptr; ++i) {
        if (!parse_stored_key(line, &stored[i])) put_message("sdplc: key %d of %s refused", i, SD_PLC_AES_KEY_FILE);
    }
    std::memset(line, 0, sizeof line);
    std::fclose(fp);
    return stored;
}

}  // namespace

STATUS init_aes_fix_key() {
    std::array<AesKey, AES_KEY_COUNT> stored = read_stored_keys();
    for (int k = 0; k < AES_KEY_COUNT; ++k) {
        for (int i = 0; i < SD_PLC_AES_KEY_BYTES; ++i) aes_fix_key[k][i] = static_cast<uint8_t>(stored[k][i] - 1);
    }
    for (AesKey& s : stored) s.fill(0);
    aes_fix_key_built = true;
    return OK;
}

const uint8_t* get_aes_fix_key(int n) {
    if (!aes_fix_key_built) init_aes_fix_key();
    int k = n == AES_KEY_PASS_CHALLENGE ? 0 : n == AES_KEY_PASS_SETTING ? 1 : 2;
    return aes_fix_key[k].data();
}

void clear_aes_fix_key() {
    for (AesKey& k : aes_fix_key) k.fill(0);
    aes_fix_key_built = false;
}

int AesEncrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) {
    // A partial block would be left in clear or read past the data.
    int r = bytes % BOARD_AES_BLOCK_BYTES != 0 ? -1 : board_aes_encrypt(key, data, bytes);
    if (r < 0) put_message("Encrypt erro : %d", r);
    return r;
}

int AesDecrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) {
    int r = bytes % BOARD_AES_BLOCK_BYTES != 0 ? -1 : board_aes_decrypt(key, data, bytes);
    if (r < 0) put_message("Decrypt erro : %d", r);
    return r;
}
