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

# panel_add_tests(<suite> [MODELS m...] [SOURCES s...] [LIBS l...])
# One GoogleTest program per model for the *.cpp files of the calling folder
# (or SOURCES), linked with that model's application objects.
function(panel_add_tests suite)
  cmake_parse_arguments(ARG "" "" "MODELS;SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_MODELS)
    set(ARG_MODELS ${PANEL_MODELS})
  endif()
  foreach(model ${ARG_MODELS})
    if(NOT model IN_LIST PANEL_MODELS)
      continue()
    endif()
    set(t test_${suite}_${model})
    add_executable(${t} ${ARG_SOURCES} ${PANEL_TEST_SUPPORT_SOURCES})
    target_link_libraries(${t} PRIVATE panelcore_${model} GTest::gtest GTest::gmock ${ARG_LIBS})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${t} PRIVATE
      PANEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
      PANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PANEL_MODEL_NAME="${model}")
    set_target_properties(${t} PROPERTIES ENABLE_EXPORTS ON)
    gtest_discover_tests(${t} TEST_PREFIX "${model}." DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${suite};${model}")
  endforeach()
endfunction()
