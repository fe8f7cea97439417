# Checks that built programs and shared libraries are ELF files for the
# panel's board: 32-bit, little-endian, ARM, EABI version 5, hard-float.
#   cmake -DFILES="a;b;..." -P check_target_format.cmake
# Reads the ELF header itself, so no outside tool is needed.

if(NOT FILES)
  message(FATAL_ERROR "no files to check")
endif()

set(failed 0)
foreach(f IN LISTS FILES)
  if(NOT EXISTS "${f}")
    message(SEND_ERROR "${f}: missing")
    math(EXPR failed "${failed} + 1")
    continue()
  endif()
  # 40 bytes reach e_flags of a 32-bit header (offset 36, 4 bytes).
  file(READ "${f}" hdr LIMIT 40 HEX)
  string(LENGTH "${hdr}" len)
  if(len LESS 80)
    message(SEND_ERROR "${f}: too short for an ELF header")
    math(EXPR failed "${failed} + 1")
    continue()
  endif()
  string(SUBSTRING "${hdr}" 0 8 magic)     # 7f 'E' 'L' 'F'
  string(SUBSTRING "${hdr}" 8 2 class)     # 1 = 32-bit
  string(SUBSTRING "${hdr}" 10 2 data)     # 1 = little-endian
  string(SUBSTRING "${hdr}" 36 4 machine)  # e_machine, little-endian: 40 = ARM
  string(SUBSTRING "${hdr}" 72 8 flags)    # e_flags, little-endian
  set(problems)
  if(NOT magic STREQUAL "7f454c46")
    list(APPEND problems "not an ELF file")
  else()
    if(NOT class STREQUAL "01")
      list(APPEND problems "not 32-bit")
    endif()
    if(NOT data STREQUAL "01")
      list(APPEND problems "not little-endian")
    endif()
    if(NOT machine STREQUAL "2800")
      list(APPEND problems "machine ${machine} is not ARM")
    endif()
    # flags bytes in file order: b0 b1 b2 b3; EABI version in b3 (0x05),
    # hard-float ABI bit 0x400 in b1.
    string(SUBSTRING "${flags}" 2 2 flag_b1)
    string(SUBSTRING "${flags}" 6 2 flag_b3)
    if(NOT flag_b3 STREQUAL "05")
      list(APPEND problems "not EABI version 5")
    endif()
    math(EXPR hard "0x${flag_b1} & 0x04")
    if(hard EQUAL 0)
      list(APPEND problems "not hard-float")
    endif()
  endif()
  if(problems)
    list(JOIN problems ", " text)
    message(SEND_ERROR "${f}: ${text}")
    math(EXPR failed "${failed} + 1")
  else()
    message(STATUS "${f}: ELF 32-bit LSB ARM EABI5 hard-float")
  endif()
endforeach()

list(LENGTH FILES count)
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} of ${count} files are not built for the board")
endif()
message(STATUS "${count} files built for the board")
