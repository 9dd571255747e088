# The add-in module QuarvelAcad.arx, its application library and the translated texts.

# Translated texts: linked into the module and into tests of code that uses them.
add_library(quarvel_texts STATIC TranslatedTexts.cpp)
target_include_directories(quarvel_texts PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(quarvel_texts PRIVATE ${QUARVEL_WARNINGS})
target_link_libraries(quarvel_texts PUBLIC vaultclient_interface comsupport_standin ole32 oleaut32 uuid)

# The application object, its command table and the command bodies: linked
# into the module, and into test programs that make an application object of
# their own (the module's one global instance lives in QuarvelAcadModule.cpp).
# The vault services define members of the application object, so the two
# libraries refer to each other.
add_library(quarvel_app STATIC
  QuarvelAcadApp.cpp
  FakeWnd.cpp
  Reactors.cpp
  Commands.cpp
  ExceptionBarrier.cpp)
target_include_directories(quarvel_app PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(quarvel_app PRIVATE ${QUARVEL_WARNINGS})
target_link_libraries(quarvel_app PUBLIC
  quarvel_framework quarvel_texts quarvel_vault quarvel_ui quarvel_workflows acadhost_standin comsupport_standin
  ole32 oleaut32 uuid shlwapi user32 gdi32 comctl32 advapi32)

add_library(QuarvelAcad SHARED
  QuarvelAcadModule.cpp
  QuarvelAcad.def
  ${CMAKE_SOURCE_DIR}/resources/EmptyStringBlock.rc
  ${CMAKE_SOURCE_DIR}/ui/RunMenuCmd.rc ${CMAKE_SOURCE_DIR}/ui/GetVersionDialog.rc
  ${CMAKE_SOURCE_DIR}/ui/FloatWindow.rc ${CMAKE_SOURCE_DIR}/ui/SettingsDialog.rc
  ${CMAKE_SOURCE_DIR}/ui/PropertiesDialog.rc)
set_target_properties(QuarvelAcad PROPERTIES PREFIX "" SUFFIX ".arx")
target_include_directories(QuarvelAcad PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(QuarvelAcad PRIVATE ${QUARVEL_WARNINGS})
target_link_libraries(QuarvelAcad PRIVATE quarvel_app)
