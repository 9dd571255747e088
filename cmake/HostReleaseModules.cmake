# The add-in module for every host release, from the same sources.
#
# The module for the newest release is the QuarvelAcad target (bin/QuarvelAcad.arx,
# where the tests and the demo load it), built on the static libraries of
# framework/, vault/, workflows/ and ui/. For each older release N the same
# sources are compiled once more against that release's host library
# (acadhost_standinN, which sets ACADSTANDIN_RELEASE=N for them), into the object
# library quarvel_addinN and the module bin/acdbN/QuarvelAcad.arx. The newest
# module is copied to bin/acdb22/ too, so that every release has its folder.
# The translated texts use no host interface and are shared by all releases.
#
# Sources added to those libraries later are picked up here by themselves.
set(quarvel_release_libraries quarvel_framework quarvel_app quarvel_vault quarvel_workflows quarvel_ui)

set(quarvel_release_sources)
foreach(library ${quarvel_release_libraries})
  get_target_property(library_sources ${library} SOURCES)
  get_target_property(library_dir ${library} SOURCE_DIR)
  foreach(source ${library_sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${library_dir})
    list(APPEND quarvel_release_sources ${source})
  endforeach()
endforeach()

get_target_property(module_sources QuarvelAcad SOURCES)
get_target_property(module_dir QuarvelAcad SOURCE_DIR)
set(quarvel_module_sources)
foreach(source ${module_sources})
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${module_dir})
  list(APPEND quarvel_module_sources ${source})
endforeach()

foreach(release ${QUARVEL_HOST_RELEASES})
  set(release_dir ${CMAKE_BINARY_DIR}/bin/acdb${release})
  if(release EQUAL QUARVEL_NEWEST_HOST_RELEASE)
    add_custom_command(OUTPUT ${release_dir}/QuarvelAcad.arx
      COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:QuarvelAcad> ${release_dir}/QuarvelAcad.arx
      DEPENDS QuarvelAcad
      COMMENT "Copying QuarvelAcad.arx to bin/acdb${release}"
      VERBATIM)
    add_custom_target(QuarvelAcad_acdb${release} ALL DEPENDS ${release_dir}/QuarvelAcad.arx)
    continue()
  endif()

  quarvel_host_target(${release} host)
  add_library(quarvel_addin${release} OBJECT ${quarvel_release_sources})
  target_include_directories(quarvel_addin${release} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(quarvel_addin${release} PRIVATE ${QUARVEL_WARNINGS})
  target_link_libraries(quarvel_addin${release} PUBLIC
    ${host} quarvel_texts vault_client_interface atlwtl_standin comsupport_standin
    ole32 oleaut32 uuid shlwapi shell32 user32 gdi32 comctl32 advapi32 kernel32)

  add_library(QuarvelAcad${release} SHARED ${quarvel_module_sources})
  set_target_properties(QuarvelAcad${release} PROPERTIES
    PREFIX "" SUFFIX ".arx" OUTPUT_NAME QuarvelAcad
    RUNTIME_OUTPUT_DIRECTORY ${release_dir} LIBRARY_OUTPUT_DIRECTORY ${release_dir}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/acdb${release})
  target_include_directories(QuarvelAcad${release} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(QuarvelAcad${release} PRIVATE ${QUARVEL_WARNINGS})
  target_link_libraries(QuarvelAcad${release} PRIVATE quarvel_addin${release})
endforeach()

# All six modules: cmake --build BUILD --target quarvel_release_modules
set(release_modules QuarvelAcad_acdb${QUARVEL_NEWEST_HOST_RELEASE})
foreach(release ${QUARVEL_HOST_RELEASES})
  if(NOT release EQUAL QUARVEL_NEWEST_HOST_RELEASE)
    list(APPEND release_modules QuarvelAcad${release})
  endif()
endforeach()
add_custom_target(quarvel_release_modules DEPENDS ${release_modules})
