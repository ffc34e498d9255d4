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
