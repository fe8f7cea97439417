// The TLS material panelapp hands the FTP server at start-up: certificate,
// private key and Diffie-Hellman parameters, stored enciphered with the
// byte cipher under a key of their own (firmware/ftp_tls_material.cpp is
// made by scripts/gen_ftp_tls_material.py).
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <array>
#include <cstddef>
#include <span>

#if PANEL_HAS_ETHERNET
struct FTP_TLS_ITEM {
    const char* file;   // panel path of the file the server reads
    const BYTE* data;   // enciphered bytes
    size_t size;        // L: the stored length
};
const std::array<BYTE, 16>& ftp_tls_key();
std::span<const FTP_TLS_ITEM> ftp_tls_items();
#endif
