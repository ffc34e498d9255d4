# A layer is a folder of the core built as its own library. It links the layers it names and sees only their folders
# and its own: its include root is a folder of links to exactly those, so an include pointing up the order does not
# compile. The table of what each folder may include is written for the include-order test, which also catches a
# header that no source of its own layer compiles.
set(QUORBEL_LAYER_TABLE ${CMAKE_BINARY_DIR}/layers/allowed_includes.txt)
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
file(WRITE ${QUORBEL_LAYER_TABLE} "")

# quorbel_layer_sees(NAME FOLDER...): records what NAME's files may include, every folder below as well.
function(quorbel_layer_sees name)
  set(seen ${name})
  foreach(below ${ARGN})
    # Naming only layers declared before keeps the order free of cycles.
    get_property(declared GLOBAL PROPERTY QUORBEL_SEES_${below} SET)
    if(NOT declared)
      message(FATAL_ERROR "${name} names ${below}, which is not a layer below it")
    endif()
    get_property(below_seen GLOBAL PROPERTY QUORBEL_SEES_${below})
    list(APPEND seen ${below} ${below_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  list(SORT seen)
  set_property(GLOBAL PROPERTY QUORBEL_SEES_${name} ${seen})
  list(JOIN seen " " line)
  file(APPEND ${QUORBEL_LAYER_TABLE} "${name}: ${line}\n")
endfunction()

# quorbel_layer(NAME [BELOW LAYER...] SOURCES FILE... [LIBRARIES TARGET...]): the library quorbel_NAME.
function(quorbel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "BELOW;SOURCES;LIBRARIES")
  quorbel_layer_sees(${name} ${layer_BELOW})
  get_property(seen GLOBAL PROPERTY QUORBEL_SEES_${name})
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${seen})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  add_library(quorbel_${name} STATIC ${layer_SOURCES})
  target_include_directories(quorbel_${name} PRIVATE ${view})
  list(TRANSFORM layer_BELOW PREPEND quorbel_ OUTPUT_VARIABLE below_targets)
  target_link_libraries(quorbel_${name} PUBLIC quorbel_common ${below_targets} ${layer_LIBRARIES})
endfunction()

# quorbel_module(NAME LAYER SOURCES FILE... LIBRARIES TARGET...): the shared object NAME.so that the layer's library
# loads when it is first needed (platform/program_module.h). It sees what the layer sees and exports nothing but its
# table; everything it calls is in its libraries and the C++ library, since a call into the core's own code would
# fail only when loaded. (Clang leaves the sanitizers' runtime out of shared objects, so only GCC's link checks it.)
function(quorbel_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "LAYER" "SOURCES;LIBRARIES")
  add_library(${name} MODULE ${module_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${QUORBEL_BUILD_MODULEDIR}
                                           CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/layers/${module_LAYER})
  target_link_libraries(${name} PRIVATE quorbel_common ${module_LIBRARIES})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  # Whatever links the layer can load it.
  add_dependencies(quorbel_${module_LAYER} ${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${QUORBEL_MODULE_INSTALL_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
