# Build helpers shared by the folders.

# panelcore_<MODEL>: all application objects for one model;
# panelapp_<MODEL>: the program, written to <build>/<MODEL>/panelapp. The
# program exports its symbols so that driver plug-ins can bind to the shared
# port data and utility routines it holds.
function(panel_add_core model)
  add_library(panelcore_${model} OBJECT ${PANEL_CORE_SOURCES})
  target_compile_definitions(panelcore_${model} PUBLIC PANEL_${model}=1)
  target_include_directories(panelcore_${model} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(panelcore_${model} PUBLIC lz4::lz4 Threads::Threads ${CMAKE_DL_LIBS} rt)

  add_executable(panelapp_${model} ${CMAKE_SOURCE_DIR}/kernel/panelapp_main.cpp)
  target_link_libraries(panelapp_${model} PRIVATE panelcore_${model})
  set_target_properties(panelapp_${model} PROPERTIES
    OUTPUT_NAME panelapp
    ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${model})
endfunction()

# Linker options that redirect each named symbol to the test's __wrap_
# stand-in (the real one stays reachable as __real_).
function(panel_wrap_options out)
  set(opts)
  foreach(sym ${ARGN})
    list(APPEND opts "-Wl,--wrap=${sym}")
  endforeach()
  set(${out} ${opts} PARENT_SCOPE)
endfunction()

# panel_add_tests(<suite> [MODELS m...] [SOURCES s...] [EXTRA s...] [LIBS l...] [DEPENDS t...])
# One GoogleTest program per model for the *.cpp files of the calling folder
# (or SOURCES) and EXTRA (e.g. shared helpers in tests/support), linked with
# that model's application objects. Models left out of PANEL_TEST_MODELS
# (when it is set) get no test program. Each program
# sees PANEL_TEST_EMULATOR: empty in a native build, else the command (words
# separated by spaces) that runs a program built for the target. DEPENDS
# names targets (e.g. driver plug-ins) that must be built before the tests run.
function(panel_add_tests suite)
  cmake_parse_arguments(ARG "" "" "MODELS;SOURCES;EXTRA;LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_MODELS)
    set(ARG_MODELS ${PANEL_MODELS})
  endif()
  # A cross build runs its test programs under an emulator; a test that
  # starts a program of this build puts these words in front of its argv.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  foreach(model ${ARG_MODELS})
    if(NOT model IN_LIST PANEL_MODELS)
      continue()
    endif()
    if(PANEL_TEST_MODELS AND NOT model IN_LIST PANEL_TEST_MODELS)
      continue()
    endif()
    set(t test_${suite}_${model})
    add_executable(${t} ${ARG_SOURCES} ${ARG_EXTRA} ${PANEL_TEST_SUPPORT_SOURCES})
    target_link_libraries(${t} PRIVATE panelcore_${model} GTest::gtest GTest::gmock ${ARG_LIBS})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${t} PRIVATE
      PANEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
      PANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PANEL_MODEL_NAME="${model}"
      PANEL_TEST_EMULATOR="${emulator}")
    set_target_properties(${t} PROPERTIES ENABLE_EXPORTS ON)
    if(ARG_DEPENDS)
      add_dependencies(${t} ${ARG_DEPENDS})
    endif()
    # Listing the tests of a large program under an emulator on a busy
    # two-core machine can take longer than the default 5 s.
    gtest_discover_tests(${t} TEST_PREFIX "${model}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${suite};${model}")
  endforeach()
endfunction()

# The main loop's own modules: the clock, timers, event timers, the task
# table, the event manager, the queue and the loop itself.
set(PANEL_MAINLOOP_UNITS
  ${CMAKE_SOURCE_DIR}/kernel/clock.cpp
  ${CMAKE_SOURCE_DIR}/kernel/timer_mng.cpp
  ${CMAKE_SOURCE_DIR}/kernel/event_timer.cpp
  ${CMAKE_SOURCE_DIR}/kernel/task_table.cpp
  ${CMAKE_SOURCE_DIR}/kernel/event_mng.cpp
  ${CMAKE_SOURCE_DIR}/kernel/main_loop.cpp
  ${CMAKE_SOURCE_DIR}/kernel/queue.cpp)

# panel_add_loop_tests(<suite> [UNITS u...])
# One GoogleTest program per model for the *.cpp files of the calling
# folder, built with the main loop's own modules, the further modules UNITS
# and the shared fakes of the services they call in other subsystems
# (tests/support/mainloop_fakes.cpp) instead of the application objects,
# so that every source of events and every service can be driven and
# observed by the tests.
function(panel_add_loop_tests suite)
  cmake_parse_arguments(ARG "" "" "UNITS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(model ${PANEL_MODELS})
    if(PANEL_TEST_MODELS AND NOT model IN_LIST PANEL_TEST_MODELS)
      continue()
    endif()
    set(t test_${suite}_${model})
    add_executable(${t} ${ARG_UNITS} ${PANEL_MAINLOOP_UNITS} ${tests}
      ${CMAKE_SOURCE_DIR}/tests/support/mainloop_fakes.cpp
      ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
    target_compile_definitions(${t} PRIVATE PANEL_${model}=1)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${t} PRIVATE GTest::gtest Threads::Threads rt)
    gtest_discover_tests(${t} TEST_PREFIX "${model}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${suite};${model}")
  endforeach()
endfunction()

# panel_add_scan_tests(<suite> [UNITS u...])
# One GoogleTest program per model for the *.cpp files of the calling
# folder, built with the scan runtime (every scan/*.cpp), the stand-ins of
# the system-screen and PLC-file handlers it dispatches to, the further
# modules UNITS (real compiler modules, or tests/scansupport/compiler_fakes.cpp
# for the compiler entry points) and the shared test tooling of
# tests/scansupport (entry reader and builder, fakes of the other
# subsystems' services with recorders) instead of the application objects.
function(panel_add_scan_tests suite)
  cmake_parse_arguments(ARG "" "" "UNITS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB scan_units CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scan/*.cpp)
  set(support
    ${CMAKE_SOURCE_DIR}/tests/scansupport/scan_entries.cpp
    ${CMAKE_SOURCE_DIR}/tests/scansupport/scan_fakes.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  foreach(model ${PANEL_MODELS})
    if(PANEL_TEST_MODELS AND NOT model IN_LIST PANEL_TEST_MODELS)
      continue()
    endif()
    set(t test_${suite}_${model})
    add_executable(${t} ${tests} ${scan_units} ${ARG_UNITS} ${support}
      ${CMAKE_SOURCE_DIR}/sysscreens/sysscreens_placeholders.cpp
      ${CMAKE_SOURCE_DIR}/recipe/recipe_placeholders.cpp)
    target_compile_definitions(${t} PRIVATE PANEL_${model}=1)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${t} PRIVATE GTest::gtest Threads::Threads)
    gtest_discover_tests(${t} TEST_PREFIX "${model}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${suite};${model}")
  endforeach()
endfunction()

# panel_add_driver(<name> IFACE new|old SOURCES s... [DEFINES d...])
# A PLC driver plug-in: <build>/drivers/<iface>/plcdrv_<name>.so.1.0.0,
# target plcdrv_<name>_<iface>. "new" is the QV310/QV320 interface, "old" the
# QV350 one (PLC_IFACE_OLD). The plug-in links only the C library: the
# utility routines and port objects it names are taken from the panel
# application that loads it, and -Bsymbolic keeps its own functions and
# descriptor bound to itself whatever names the panel exports.
function(panel_add_driver name)
  cmake_parse_arguments(ARG "" "IFACE" "SOURCES;DEFINES" ${ARGN})
  if(NOT ARG_IFACE MATCHES "^(new|old)$")
    message(FATAL_ERROR "panel_add_driver(${name}): IFACE must be new or old")
  endif()
  set(t plcdrv_${name}_${ARG_IFACE})
  add_library(${t} MODULE ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/drivers/drv_common.cpp)
  set_target_properties(${t} PROPERTIES
    PREFIX ""
    OUTPUT_NAME plcdrv_${name}
    SUFFIX ".so.1.0.0"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/drivers/${ARG_IFACE}
    LINKER_LANGUAGE C)
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${t} PRIVATE PLC_DRIVER_PLUGIN=1 ${ARG_DEFINES})
  if(ARG_IFACE STREQUAL "old")
    target_compile_definitions(${t} PRIVATE PLC_IFACE_OLD=1)
  endif()
  target_compile_options(${t} PRIVATE -fno-exceptions -fno-rtti)
  target_link_options(${t} PRIVATE -Wl,-Bsymbolic)
  set_property(GLOBAL APPEND PROPERTY PANEL_DRIVER_TARGETS ${t})
endfunction()

# Cross builds: one test that checks every program and shared library built
# here (panelapp, plug-ins, system programs, tools, test programs) is an ELF
# file for the board. Call once, after every folder has been added.
function(panel_add_target_format_test)
  set(files)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        list(APPEND files "$<TARGET_FILE:${t}>")
      endif()
    endforeach()
  endwhile()
  # One argument for the whole list: add_test would split it at ";".
  list(JOIN files "$<SEMICOLON>" files_arg)
  add_test(NAME target.elf_format
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_arg}" -P ${CMAKE_SOURCE_DIR}/cmake/check_target_format.cmake)
  set_tests_properties(target.elf_format PROPERTIES LABELS "target")
endfunction()
