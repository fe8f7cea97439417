#!/usr/bin/env python3
# The Internet checksum of RFC 1071 over the bytes given as one hexadecimal
# argument: 16-bit words taken big-endian, carries folded, one's
# complement, printed as the two bytes in network order (upper-case hex).
import sys

data = bytes.fromhex(sys.argv[1])
if len(data) % 2:
    data += b"\x00"
total = 0
for i in range(0, len(data), 2):
    total += (data[i] << 8) | data[i + 1]
while total >> 16:
    total = (total & 0xFFFF) + (total >> 16)
print("%04X" % (~total & 0xFFFF))
