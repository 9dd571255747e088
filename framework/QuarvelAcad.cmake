# The add-in module QuarvelAcad.arx and the translated-texts library.

# Translated texts: linked into the module and into tests of code that uses them.
add_library(quarvel_texts STATIC TranslatedTexts.cpp)
target_include_directories(quarvel_texts PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(quarvel_texts PRIVATE ${QUARVEL_WARNINGS})
target_link_libraries(quarvel_texts PUBLIC vaultclient_interface comsupport_standin ole32 oleaut32 uuid)

add_library(QuarvelAcad SHARED
  QuarvelAcadModule.cpp
  QuarvelAcadApp.cpp
  Commands.cpp
  PendingCommandBodies.cpp
  QuarvelAcad.def
  ${CMAKE_SOURCE_DIR}/resources/EmptyStringBlock.rc)
set_target_properties(QuarvelAcad PROPERTIES PREFIX "" SUFFIX ".arx")
target_include_directories(QuarvelAcad PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(QuarvelAcad PRIVATE ${QUARVEL_WARNINGS})
target_link_libraries(QuarvelAcad PRIVATE
  quarvel_framework quarvel_texts acadhost_standin comsupport_standin
  ole32 oleaut32 uuid shlwapi user32 gdi32 comctl32 advapi32)

# The vault services (vault/) are defined after this folder: they join the
# module once every folder has been read.
function(quarvel_link_vault_services)
  if(TARGET quarvel_vault)
    target_link_libraries(QuarvelAcad PRIVATE quarvel_vault)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quarvel_link_vault_services)
