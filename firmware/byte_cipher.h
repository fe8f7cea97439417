// The program's own keyed byte cipher: deciphers the FTP names of the
// machine configuration and the FTP server's TLS material. One key at a
// time for the whole process.
#pragma once

#include "kernel/types.h"

// Makes a 16-byte key the current key.
void init_cipherkey(const BYTE* key);
// Makes the built-in default key the current key.
void init_cipherkey_def(void);
// Deciphers n bytes of source into destination (distinct buffers) with the
// current key.
void decrypt_data(BYTE* destination, const BYTE* source, int n);
