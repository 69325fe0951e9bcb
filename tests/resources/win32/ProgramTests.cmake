# Checks of the built Quelt.exe itself (included from
# tests/resources/CMakeLists.txt in Windows builds that have the program).

# Its resources, read back under Wine. Wine maps the Linux root to Z:.
quelt_add_test(test_program_resources SOURCES win32/ProgramResourcesTest.cpp LIBS version)
target_compile_definitions(test_program_resources PRIVATE
  QUELT_EXE="Z:$<TARGET_FILE:quelt>"
  QUELT_IMAGES_DIR="Z:${PROJECT_SOURCE_DIR}/resources/images")
add_dependencies(test_program_resources quelt)

# Its import table, and the demo's, names only DLLs that Windows takes from
# the system; it is a windowed program, the demo a console one (read on the
# build machine, no Wine needed).
add_test(NAME resources.ProgramImportsOnlyWindowsDlls
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:quelt>
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/CheckImports.cmake)
add_test(NAME resources.DemoImportsOnlyWindowsDlls
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:quelt-demo> -DCONSOLE=ON
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/CheckImports.cmake)
