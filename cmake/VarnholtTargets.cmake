# The layers: each library sees the headers of its own folder and of the
# libraries it links, nothing else. Every library has an include view in the
# build tree that holds only its own folder (a link to it), and a library's
# include path is its own view plus the views its dependencies pass on; so an
# include of a higher layer's header does not compile.
set(VH_LAYERS "${CMAKE_BINARY_DIR}/layers")

# vh_include_view(view folder [hidden subfolders...])
# Makes ${VH_LAYERS}/<view>/<folder> show the folder. A folder that holds another
# library's folder (platform holds platform/ui) names it as hidden: its headers
# and other subfolders are then shown one by one, the hidden one stays out, and
# the list is read again whenever headers are added or removed there.
function(vh_include_view view folder)
  set(hidden ${ARGN})
  set(src "${CMAKE_SOURCE_DIR}/${folder}")
  set(dst "${VH_LAYERS}/${view}/${folder}")
  get_filename_component(parent "${dst}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT hidden)
    vh_link("${src}" "${dst}")
    return()
  endif()
  file(GLOB items CONFIGURE_DEPENDS LIST_DIRECTORIES true "${src}/*")
  file(MAKE_DIRECTORY "${dst}")
  set(names "")
  foreach(item ${items})
    get_filename_component(n "${item}" NAME)
    if(NOT n IN_LIST hidden AND (IS_DIRECTORY "${item}" OR n MATCHES "\\.h$"))
      list(APPEND names ${n})
      vh_link("${src}/${n}" "${dst}/${n}")
    endif()
  endforeach()
  # Links of what is gone or hidden go (file(REMOVE) removes a link, never what
  # it points to).
  file(GLOB present LIST_DIRECTORIES true "${dst}/*")
  foreach(p ${present})
    get_filename_component(n "${p}" NAME)
    if(NOT n IN_LIST names)
      file(REMOVE "${p}")
    endif()
  endforeach()
endfunction()

# vh_link(target link): a symbolic link, made again only when it points elsewhere.
function(vh_link target link)
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
    if(current STREQUAL "${target}")
      return()
    endif()
  endif()
  file(REMOVE "${link}")
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endfunction()

# vh_library(name [DIR folder] [HIDE subfolders...] [PUBLIC deps...] [PRIVATE deps...])
# A static library of every .cpp in its folder (platform/ui is its own library).
# It sees its own folder (less the subfolders it hides) and what its
# dependencies show.
function(vh_library name)
  cmake_parse_arguments(A "" "DIR" "HIDE;PUBLIC;PRIVATE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${name})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${A_DIR}/*.cpp")
  if(NOT srcs)
    set(stub "${CMAKE_BINARY_DIR}/stubs/${name}_stub.cpp")
    file(WRITE "${stub}" "// This library has no sources yet.\n")
    set(srcs "${stub}")
  endif()
  vh_include_view(${name} ${A_DIR} ${A_HIDE})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${VH_LAYERS}/${name}")
  target_compile_options(${name} PRIVATE ${VH_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  # The include views this library compiles with, for the layer check.
  set(views "${VH_LAYERS}/${name}")
  foreach(dep ${A_PUBLIC} ${A_PRIVATE})
    get_property(known GLOBAL PROPERTY VH_VIEWS_${dep} SET)
    if(known)
      get_property(depViews GLOBAL PROPERTY VH_VIEWS_${dep})
      list(APPEND views ${depViews})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES views)
  set_property(GLOBAL PROPERTY VH_VIEWS_${name} "${views}")
endfunction()

# vh_check_layer(lower higher higherHeader)
# The layer rule shown by the build itself, at configure time: the header of a
# higher layer compiles with that layer's own include views (it needs nothing
# but the standard library), and the same include fails with the lower
# library's views.
function(vh_check_layer lower higher higherHeader)
  set(dir "${CMAKE_BINARY_DIR}/layer-check/${lower}-${higher}")
  file(WRITE "${dir}/upward.cpp" "#include \"${higherHeader}\"\nint main() { return 0; }\n")
  foreach(side higher lower)
    get_property(views GLOBAL PROPERTY VH_VIEWS_${${side}})
    try_compile(compiled "${dir}/${side}" SOURCES "${dir}/upward.cpp"
                NO_CACHE CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${views}" CXX_STANDARD 20
                OUTPUT_VARIABLE out)
    if(side STREQUAL "higher" AND NOT compiled)
      message(FATAL_ERROR "Layer check: ${higherHeader} does not compile even for ${higher}:\n${out}")
    endif()
    if(side STREQUAL "lower" AND compiled)
      message(FATAL_ERROR "Layer check: ${lower} can include ${higherHeader} from the layer above it; "
                          "a library must see only the folders of the layers below it.")
    endif()
  endforeach()
endfunction()

# vh_tests(subdir LIBS... [GUI gui-only libs...])
# tests/<subdir>/*_test.cpp make one headless test program; *_gui_test.cpp make a
# second one that needs a display, is labelled "gui" and may also link the
# toolkit's layer.
function(vh_tests subdir)
  cmake_parse_arguments(A "" "" "GUI" ${ARGN})
  set(libs ${A_UNPARSED_ARGUMENTS})
  file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp")
  set(headless "")
  set(gui "")
  foreach(f ${all})
    if(f MATCHES "_gui_test\\.cpp$")
      list(APPEND gui ${f})
    else()
      list(APPEND headless ${f})
    endif()
  endforeach()
  foreach(kind headless gui)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "gui")
      set(exe test_${subdir}_gui)
      set(support testsupport_gui ${A_GUI})
    else()
      set(exe test_${subdir})
      set(support testsupport)
    endif()
    add_executable(${exe} ${${kind}})
    target_compile_options(${exe} PRIVATE ${VH_WARNINGS})
    target_link_libraries(${exe} PRIVATE ${support} ${libs} GTest::gtest GTest::gmock)
    add_dependencies(${exe} client_bundle)
    if(kind STREQUAL "gui")
      # Window tests share one X server: keyboard focus, the active window and
      # pointer grabs (a popped-up menu) belong to one test at a time, so they
      # run one after another while the headless tests run beside them.
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui RESOURCE_LOCK x_display
                           DISCOVERY_TIMEOUT 60)
    else()
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS headless
                           DISCOVERY_TIMEOUT 60)
      # Listed for the test command's shuffled whole-program runs.
      set_property(GLOBAL APPEND PROPERTY VH_HEADLESS_TEST_PROGRAMS ${exe})
    endif()
  endforeach()
endfunction()
