# Build helpers shared by the folders.

# panelcore_<MODEL>: all application objects for one model;
# panelapp_<MODEL>: the program, written to <build>/<MODEL>/panelapp. The
# program exports its symbols so that driver plug-ins can bind to the shared
# port data and utility routines it holds.
function(panel_add_core model)
  add_library(panelcore_${model} OBJECT ${PANEL_CORE_SOURCES})
  target_compile_definitions(panelcore_${model} PUBLIC PANEL_${model}=1)
  target_include_directories(panelcore_${model} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(panelcore_${model} PUBLIC lz4::lz4 Threads::Threads ${CMAKE_DL_LIBS} rt ${PANEL_AES_LIBS})

  add_executable(panelapp_${model} ${CMAKE_SOURCE_DIR}/kernel/panelapp_main.cpp)
  target_link_libraries(panelapp_${model} PRIVATE panelcore_${model})
  set_target_properties(panelapp_${model} PROPERTIES
    OUTPUT_NAME panelapp
    ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${model})
endfunction()

# ---- Test programs ---------------------------------------------------------
#
# Test code is compiled the cheap way: -Og without debug information in a
# release build, one precompiled header (GoogleTest, the standard library
# and the model-free test support, tests/support/test_pch.h) and unity
# builds. The panel, plug-ins, tools and benchmarks
# keep their own flags and never see the precompiled header or a unity
# source, so a missing include in a product header still fails to compile.
#
# A test program is put together per model from
#  - its test sources: compiled once per model (SOURCES), once for every
#    model (COMMON: sources that depend on no model; they are compiled
#    without one, so an include of kernel/model.h fails), or once per driver
#    interface generation (IFACE: sources that depend only on
#    plccom/plc_device.h; compiled without a model, with PLC_IFACE_OLD for
#    the QV350 interface);
#  - the shared test support (tests/support/test_root.cpp, test_main.cpp);
#  - the model's panel objects (panelcore_<MODEL>), never compiled again:
#    all of them; or only the modules UNITS names, when the program's fakes
#    stand in for everything those call; or, with REPLACES, the modules
#    the program reaches, taken from an archive of the panel objects
#    without the replaced modules, whose functions the program's fakes
#    define under their own names.
option(PANEL_TEST_UNITY "Unity builds of the test programs" ON)

# CTest runs each GoogleTest test in a process of its own, or, with
# PANEL_TEST_WHOLE_PROGRAMS, each test program once with all its tests (one
# CTest test <MODEL>.<program>; the program's output names every test and
# the failing ones): a test's own process often costs more than the test,
# most of all under a sanitizer or an emulator, whose start-up each process
# pays again. A whole program's time limit is the run's (ctest --timeout):
# it takes as long as all its tests together, which depends on the build.
option(PANEL_TEST_WHOLE_PROGRAMS "One CTest test per test program" OFF)

# Regular expression matching the object files of the given panel sources
# (paths relative to the source folder, as kernel/timer_mng.cpp; a folder
# name ending in "/", as graphics/, stands for all of its sources).
function(panel_unit_regex out)
  set(alts)
  foreach(u ${ARGN})
    if(u MATCHES "/$")
      string(REGEX REPLACE "([.+])" "\\\\\\1" rel "${u}")
      list(APPEND alts "${rel}[^/]+\\.cpp")
    else()
      get_filename_component(u ${u} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${u})
      string(REGEX REPLACE "([.+])" "\\\\\\1" rel "${rel}")
      list(APPEND alts "${rel}")
    endif()
  endforeach()
  list(JOIN alts "|" alts)
  set(${out} "/(${alts})\\.o$" PARENT_SCOPE)
endfunction()

# Compile settings of every test object library. kind is a model name,
# "common" (no model) or "new"/"old" (a driver interface, no model).
function(panel_test_settings target kind)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock lz4::lz4 Threads::Threads)
  # A cross build runs its test programs under an emulator; a test that
  # starts a program of this build puts these words in front of its argv.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  target_compile_definitions(${target} PRIVATE
    PANEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
    PANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PANEL_TEST_EMULATOR="${emulator}")
  if(kind STREQUAL "old")
    target_compile_definitions(${target} PRIVATE PLC_IFACE_OLD=1)
  elseif(NOT kind MATCHES "^(common|new)$")
    target_compile_definitions(${target} PRIVATE PANEL_${kind}=1 PANEL_MODEL_NAME="${kind}")
  endif()
  # -Og: light optimisation that compiles about as fast as -O1 (GCC 12
  # gives false array-bounds warnings on std::string at -O1 with the
  # precompiled header). In a unity source every test file is an included
  # file, for which GCC warns about types of an anonymous namespace (the
  # GoogleTest fixtures).
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og> -Winvalid-pch -Wno-subobject-linkage)
  # In the sanitizer builds the test code carries line tables only (-g1:
  # a report still names the test's file and line), and in the
  # AddressSanitizer build it keeps AddressSanitizer (its buffers, handed to
  # the panel's functions, get their guard zones) but not
  # UndefinedBehaviorSanitizer's checks of its own arithmetic. Together
  # they halve the test code's compile time there; the panel, plug-ins and
  # tools keep full debug information and every check.
  if(PANEL_SANITIZE OR PANEL_TSAN)
    target_compile_options(${target} PRIVATE -g1)
  endif()
  if(PANEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(NOT target STREQUAL "panel_test_pch")
    target_precompile_headers(${target} REUSE_FROM panel_test_pch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${PANEL_TEST_UNITY})
  endif()
  # ccache can cache a compile that uses the precompiled header only when
  # told to trust it (it cannot see macros the header's build defined).
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# The object library holding the precompiled header, and the model-free
# support every test program links. Called once, before any suite.
function(panel_add_test_support)
  add_library(panel_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_pch.cpp)
  panel_test_settings(panel_test_pch common)
  target_precompile_headers(panel_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/test_pch.h)
  # A library: a program that links only some panel modules takes the
  # root helpers and the thread starter only when it uses them.
  add_library(panel_test_support STATIC
    ${CMAKE_SOURCE_DIR}/tests/support/test_root.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/thread_create.cpp)
  panel_test_settings(panel_test_support common)
  set_target_properties(panel_test_support PROPERTIES UNITY_BUILD OFF)
endfunction()

# The models a suite is built for: MODELS (default: every model built),
# less those left out of PANEL_TEST_MODELS when it is set.
function(panel_test_models out)
  set(models)
  foreach(model ${ARGN})
    if(NOT model IN_LIST PANEL_MODELS)
      continue()
    endif()
    if(PANEL_TEST_MODELS AND NOT model IN_LIST PANEL_TEST_MODELS)
      continue()
    endif()
    list(APPEND models ${model})
  endforeach()
  set(${out} ${models} PARENT_SCOPE)
endfunction()

# panel_test_set(<name> SOURCES s... [LIBS l...])
# Per-model test support that several programs link (fakes, fixtures):
# compiled once per model into the object library test_set_<name>_<MODEL>,
# not again in every program that names it with SHARED. LIBS give their
# include folders. Called once, before any suite.
function(panel_test_set name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set_property(GLOBAL PROPERTY PANEL_TEST_SET_${name} ${ARG_SOURCES})
  set_property(GLOBAL PROPERTY PANEL_TEST_SET_${name}_LIBS ${ARG_LIBS})
endfunction()

# The object library of set <name> for <model> (made on first use).
function(panel_test_set_objects out name model)
  set(t test_set_${name}_${model})
  if(NOT TARGET ${t})
    get_property(sources GLOBAL PROPERTY PANEL_TEST_SET_${name})
    if(NOT sources)
      message(FATAL_ERROR "no test set ${name} (panel_test_set in tests/CMakeLists.txt)")
    endif()
    get_property(libs GLOBAL PROPERTY PANEL_TEST_SET_${name}_LIBS)
    add_library(${t} OBJECT ${sources})
    panel_test_settings(${t} ${model})
    foreach(l ${libs})
      if(TARGET ${l})
        target_link_libraries(${t} PRIVATE ${l})
      endif()
    endforeach()
  endif()
  set(${out} ${t} PARENT_SCOPE)
endfunction()

# panel_add_tests(<program> [OWN_PROCESSES] [SHARDS n] [MODELS m...] [SOURCES s...] [EXTRA s...]
#                 [COMMON s...] [IFACE s...] [SHARED set...] [UNITS u...]
#                 [REPLACES u...] [WRAPS f...] [LABEL l] [LIBS l...] [DEPENDS t...])
# One GoogleTest program per model, test_<program>_<MODEL>. SOURCES
# default to the *.cpp files of the calling folder that COMMON and IFACE do
# not name; EXTRA adds per-model sources to them; SHARED names sets of
# panel_test_set the program links. UNITS and REPLACES name
# panel sources (kernel/rtc.cpp); see above for what the program links.
# WRAPS names functions of linked panel modules whose calls the linker
# sends to the program's __wrap_<name> (the real one stays reachable as
# __real_<name>): only for a stand-in that must pass a call on to the
# real function, or that replaces part of a module the program runs, and
# only by the C name of an extern "C" function, never a mangled one.
# LIBS may name per-model targets with the word <MODEL>. LABEL (default:
# the program name) labels the tests besides the model. DEPENDS names
# targets (e.g. driver plug-ins) that must be built before the tests run.
# The tests are named <MODEL>.<test>, whatever program holds them; with
# PANEL_TEST_WHOLE_PROGRAMS one CTest test <MODEL>.<program> runs them all,
# unless OWN_PROCESSES is given: a suite whose tests must each have a
# process of their own (see the suite's CMakeLists.txt for why). SHARDS n
# runs a whole program as n tests <MODEL>.<program>.<i>, each a share.
function(panel_add_tests program)
  cmake_parse_arguments(ARG "OWN_PROCESSES" "LABEL;SHARDS" "MODELS;SOURCES;EXTRA;COMMON;IFACE;SHARED;UNITS;REPLACES;WRAPS;LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES AND NOT DEFINED ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(s ${ARG_COMMON} ${ARG_IFACE})
      get_filename_component(s ${s} ABSOLUTE)
      list(REMOVE_ITEM ARG_SOURCES ${s})
    endforeach()
  endif()
  list(APPEND ARG_SOURCES ${ARG_EXTRA})
  if(NOT ARG_MODELS)
    set(ARG_MODELS ${PANEL_MODELS})
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${program})
  endif()
  panel_test_models(models ${ARG_MODELS})
  if(NOT models)
    return()
  endif()
  set(wrap_options)
  foreach(sym ${ARG_WRAPS})
    if(NOT sym MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR sym MATCHES "^_Z")
      message(FATAL_ERROR "panel_add_tests(${program}): wrap \"${sym}\" by its C name (an extern \"C\" function)")
    endif()
    list(APPEND wrap_options "-Wl,--wrap=${sym}")
  endforeach()

  # The test objects see the include folders of the libraries the program
  # links (simulators); link options and per-model targets go to the link.
  set(object_libs)
  foreach(l ${ARG_LIBS})
    if(TARGET ${l})
      list(APPEND object_libs ${l})
    endif()
  endforeach()

  if(ARG_COMMON)
    add_library(test_${program}_common OBJECT ${ARG_COMMON})
    panel_test_settings(test_${program}_common common)
    target_link_libraries(test_${program}_common PRIVATE ${object_libs})
  endif()
  foreach(model ${models})
    set(t test_${program}_${model})
    set(objects panel_test_support)
    if(ARG_COMMON)
      list(APPEND objects test_${program}_common)
    endif()
    if(ARG_IFACE)
      if(model STREQUAL "QV350")
        set(iface old)
      else()
        set(iface new)
      endif()
      if(NOT TARGET test_${program}_${iface})
        add_library(test_${program}_${iface} OBJECT ${ARG_IFACE})
        panel_test_settings(test_${program}_${iface} ${iface})
        target_link_libraries(test_${program}_${iface} PRIVATE ${object_libs})
      endif()
      list(APPEND objects test_${program}_${iface})
    endif()
    foreach(set ${ARG_SHARED})
      panel_test_set_objects(set_objects ${set} ${model})
      list(APPEND objects ${set_objects})
    endforeach()
    if(ARG_SOURCES)
      add_library(test_${program}_${model}_objects OBJECT ${ARG_SOURCES})
      panel_test_settings(test_${program}_${model}_objects ${model})
      target_link_libraries(test_${program}_${model}_objects PRIVATE ${object_libs})
      list(APPEND objects test_${program}_${model}_objects)
    endif()

    add_executable(${t})
    set(panel_objects "$<TARGET_OBJECTS:panelcore_${model}>")
    if(ARG_REPLACES)
      panel_unit_regex(replaced ${ARG_REPLACES})
      set(panel_objects "$<FILTER:${panel_objects},EXCLUDE,${replaced}>")
    endif()
    if(ARG_UNITS)
      panel_unit_regex(units ${ARG_UNITS})
      target_sources(${t} PRIVATE "$<FILTER:${panel_objects},INCLUDE,${units}>")
      set(panel)
    elseif(ARG_REPLACES)
      add_library(${t}_panel STATIC "${panel_objects}")
      set(panel ${t}_panel)
    else()
      set(panel panelcore_${model})
    endif()
    string(REPLACE "<MODEL>" "${model}" libs "${ARG_LIBS}")
    target_link_libraries(${t} PRIVATE ${objects} ${panel}
      GTest::gtest GTest::gmock lz4::lz4 Threads::Threads ${CMAKE_DL_LIBS} rt ${PANEL_AES_LIBS} ${libs} ${wrap_options})
    set_target_properties(${t} PROPERTIES ENABLE_EXPORTS ON)
    if(ARG_DEPENDS)
      add_dependencies(${t} ${ARG_DEPENDS})
    endif()
    if(PANEL_TEST_WHOLE_PROGRAMS AND NOT ARG_OWN_PROCESSES AND ARG_SHARDS GREATER 1)
      # A long program runs as several CTest tests, each a share of its
      # tests in a process of its own, so that the jobs keep the cores busy
      # and no one test holds a slow machine for minutes.
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(i RANGE ${last})
        set(name ${model}.${program}.${i})
        add_test(NAME ${name} COMMAND ${t})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL};${model}"
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
      endforeach()
    elseif(PANEL_TEST_WHOLE_PROGRAMS AND NOT ARG_OWN_PROCESSES)
      add_test(NAME ${model}.${program} COMMAND ${t})
      set_tests_properties(${model}.${program} PROPERTIES LABELS "${ARG_LABEL};${model}")
    else()
      # Listing the tests of a large program under an emulator on a busy
      # two-core machine can take longer than the default 5 s.
      gtest_discover_tests(${t} TEST_PREFIX "${model}." DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABEL};${model}")
    endif()
  endforeach()
endfunction()

# The main loop's own modules: timers, event timers, the task table, the
# event manager, the queue and the loop itself.
set(PANEL_MAINLOOP_UNITS kernel/clock.cpp kernel/timer_mng.cpp kernel/event_timer.cpp kernel/task_table.cpp
  kernel/event_mng.cpp kernel/main_loop.cpp kernel/queue.cpp)

# panel_add_loop_tests(<suite> [UNITS u...])
# Tests of the main loop's own modules and the further modules UNITS,
# linked with the shared fakes of the services they call in other
# subsystems (tests/support/mainloop_fakes.cpp) instead of the other
# panel objects, so that every source of events and every service can be
# driven and observed by the tests.
function(panel_add_loop_tests suite)
  cmake_parse_arguments(ARG "" "" "UNITS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  panel_add_tests(${suite} SOURCES ${tests} ${CMAKE_SOURCE_DIR}/tests/support/mainloop_fakes.cpp
    UNITS ${ARG_UNITS} ${PANEL_MAINLOOP_UNITS})
endfunction()

# panel_add_scan_tests(<suite> [UNITS u...] [SHARED set...] [PANEL p...] [LIBS l...])
# Tests of the scan runtime (every scan/*.cpp of the model's objects) with
# the stand-ins of the system-screen and PLC-file handlers it dispatches
# to, the shared scan test tooling of tests/scansupport (the test set
# "scansupport": entry reader and builder, recording fakes of the other
# subsystems' services, the real alarm list data model over an alarm
# history without blocks), the further test sources UNITS
# (tests/scansupport/compiler_fakes.cpp for the compiler entry points),
# the further test sets SHARED ("compilerfakes", "datapartfakes") and the
# further panel modules PANEL (the real compiler modules), taken from the
# model's objects, instead of the other panel objects; LIBS as for
# panel_add_tests.
function(panel_add_scan_tests suite)
  cmake_parse_arguments(ARG "" "" "UNITS;SHARED;PANEL;LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  panel_add_tests(${suite} SOURCES ${tests} ${ARG_UNITS} SHARED scansupport ${ARG_SHARED}
    UNITS scan/ store/clock_data.cpp sysscreens/binding_text.cpp
    parts/alarmdata.cpp parts/alarmdata_time.cpp parts/alarmdata_freq.cpp
    board/board_path.cpp graphics/rect_geometry.cpp kernel/utils.cpp ${ARG_PANEL}
    LIBS ${ARG_LIBS})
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
