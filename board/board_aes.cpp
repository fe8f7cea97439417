// AES-128 on whole blocks: the kernel's private system calls on the board,
// OpenSSL elsewhere.
#include "board/board_aes.h"

#if PANEL_KERNEL_AES
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <openssl/evp.h>

#include <climits>
#endif

namespace {

bool aes_args_ok(const uint8_t* key, const uint8_t* data, uint32_t bytes) {
    return key != nullptr && (data != nullptr || bytes == 0) && bytes % BOARD_AES_BLOCK_BYTES == 0;
}

#if PANEL_KERNEL_AES

// The board kernel's own numbers; they mean something else on any other.
constexpr long SYS_AES_ENCRYPT = 365;
constexpr long SYS_AES_DECRYPT = 366;

int aes_run(long number, const uint8_t* key, uint8_t* data, uint32_t bytes) {
    if (!aes_args_ok(key, data, bytes)) return -1;
    return static_cast<int>(::syscall(number, key, data, bytes));
}

#else

// The failure a test asked every call to give; 0 none.
int aes_forced_result = 0;

int aes_run(bool encrypt, const uint8_t* key, uint8_t* data, uint32_t bytes) {
    if (aes_forced_result != 0) return aes_forced_result;
    if (!aes_args_ok(key, data, bytes) || bytes > static_cast<uint32_t>(INT_MAX)) return -1;
    if (bytes == 0) return 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return -1;
    int out = 0, tail = 0;
    // In place: OpenSSL allows the same buffer for input and output.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(bytes)) == 1 &&
              EVP_CipherFinal_ex(ctx, data + out, &tail) == 1 && out + tail == static_cast<int>(bytes);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? 0 : -1;
}

#endif

}  // namespace

#if PANEL_KERNEL_AES
int board_aes_encrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) {
    return aes_run(SYS_AES_ENCRYPT, key, data, bytes);
}
int board_aes_decrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) {
    return aes_run(SYS_AES_DECRYPT, key, data, bytes);
}
#else
int board_aes_encrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) { return aes_run(true, key, data, bytes); }
int board_aes_decrypt(const uint8_t* key, uint8_t* data, uint32_t bytes) { return aes_run(false, key, data, bytes); }
void board_aes_fail_calls(int result) { aes_forced_result = result; }
#endif
