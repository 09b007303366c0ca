# Precompiled headers: the Qt, standard and GoogleTest headers most files
# include, compiled once per build instead of once per file. Three sets, by
# what a target links: Qt Core, Qt Widgets, and Widgets with GoogleTest for
# the tests. Each set is compiled in a small target of its own and reused by
# every target of its kind (REUSE_FROM): all of them are compiled with the
# same flags (Qt's -fPIC, C++20, the build type's), and the headers here
# read none of the definitions the targets differ in.
#
# Only system headers are listed, none of the program's own, and no source
# of the program defines a macro before its includes: what a file sees is
# what it would see without them, apart from headers it did not ask for.
# HITVANE_PRECOMPILED_HEADERS=OFF builds without them, which shows a file
# that leans on one of these headers without including it.

option(HITVANE_PRECOMPILED_HEADERS "Precompile the Qt, standard and GoogleTest headers" ON)

set(_hitvane_pch_core
    <algorithm> <array> <atomic> <chrono> <functional> <memory> <mutex> <optional>
    <string> <thread> <utility> <vector>
    <QByteArray> <QDir> <QFile> <QList> <QObject> <QString> <QStringList> <QTimer>)
set(_hitvane_pch_widgets ${_hitvane_pch_core}
    <QApplication> <QGuiApplication> <QLabel> <QPushButton> <QWidget>)
set(_hitvane_pch_tests ${_hitvane_pch_widgets} <gtest/gtest.h>)

# Whether target links lib, directly or through the project's own libraries.
function(_hitvane_links_to out target lib)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(_t ${CMAKE_MATCH_1})
    endif()
    if(_t STREQUAL lib)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_imported ${_t} IMPORTED)
    if(_imported)
      continue()
    endif()
    get_target_property(_libs ${_t} LINK_LIBRARIES)
    get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_l IN LISTS _libs _ilibs)
      if(_l AND NOT _l MATCHES "NOTFOUND$")
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The C++ targets of dir and the folders below it.
function(_hitvane_cxx_targets out dir)
  set(_all)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    if(_sources MATCHES "\\.cpp(;|$)")
      list(APPEND _all ${_t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    _hitvane_cxx_targets(_below ${_d})
    list(APPEND _all ${_below})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the project the precompiled headers of its kind.
function(hitvane_precompile_headers)
  if(NOT HITVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  set(_pch_dir ${PROJECT_BINARY_DIR}/pch)
  file(WRITE ${_pch_dir}/empty.cpp.in "// compiles the precompiled headers only\n")
  configure_file(${_pch_dir}/empty.cpp.in ${_pch_dir}/empty.cpp COPYONLY)
  set(_kinds core widgets)
  if(TARGET hitvane_test_main)
    list(APPEND _kinds tests)
  endif()
  foreach(_kind IN LISTS _kinds)
    add_library(hitvane_pch_${_kind} OBJECT EXCLUDE_FROM_ALL ${_pch_dir}/empty.cpp)
    set_target_properties(hitvane_pch_${_kind} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(hitvane_pch_${_kind} PRIVATE ${_hitvane_pch_${_kind}})
  endforeach()
  find_package(Threads REQUIRED)
  target_link_libraries(hitvane_pch_core PRIVATE Qt6::Core Threads::Threads)
  target_link_libraries(hitvane_pch_widgets PRIVATE Qt6::Widgets Threads::Threads)
  if(TARGET hitvane_pch_tests)
    target_link_libraries(hitvane_pch_tests PRIVATE hitvane_test_main Threads::Threads)
  endif()

  _hitvane_cxx_targets(_targets ${PROJECT_SOURCE_DIR})
  foreach(_t IN LISTS _targets)
    if(_t MATCHES "^hitvane_pch_" OR _t STREQUAL hitvane_test_main)
      continue()
    endif()
    _hitvane_links_to(_gtest ${_t} hitvane_test_main)
    _hitvane_links_to(_widgets ${_t} Qt6::Widgets)
    _hitvane_links_to(_core ${_t} Qt6::Core)
    if(_gtest AND TARGET hitvane_pch_tests)
      target_precompile_headers(${_t} REUSE_FROM hitvane_pch_tests)
    elseif(_widgets)
      target_precompile_headers(${_t} REUSE_FROM hitvane_pch_widgets)
    elseif(_core)
      target_precompile_headers(${_t} REUSE_FROM hitvane_pch_core)
    endif()
  endforeach()
endfunction()
