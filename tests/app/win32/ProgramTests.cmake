# The built Quelt.exe run under Wine (included from tests/app/CMakeLists.txt
# in Windows builds that have the program). It reads its windows' pictures
# from the screen, so no other test's windows may lie over them: it runs
# alone.
quelt_add_test(test_program SOURCES win32/QueltProgramTest.cpp LIBS quelt_test_support psapi
               PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(test_program PRIVATE QUELT_EXE="Z:$<TARGET_FILE:quelt>")
add_dependencies(test_program quelt)

# The application through the program entry, with no window to be had.
# The application's run takes the session's one-copy name, as Quelt.exe does:
# beside a running Quelt.exe it would be a second copy and hand over.
quelt_add_test(test_app_run SOURCES win32/QueltAppRunTest.cpp LIBS quelt_fw_backend quelt_images quelt_test_support
               PROPERTIES ${QUELT_WINE_DESKTOP})

# Started from a folder where someone planted DLLs (as Downloads may be),
# neither Quelt.exe nor quelt-demo.exe loads one of them: a marker DLL
# under every name they load, preferred by Wine as Windows prefers a DLL on
# the search path that is not a known DLL.
add_library(test_planted_dll SHARED win32/PlantedDll.c)
set_target_properties(test_planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
# Nothing of its own to start: the stack protector's start-up asks the
# system's crypto provider for its canary, which loads DLLs of its own.
target_compile_options(test_planted_dll PRIVATE -fno-stack-protector)
add_test(NAME app.NoPlantedDllLoads
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display --private ${CMAKE_CURRENT_SOURCE_DIR}/win32/NoPlantedDlls.sh ${CMAKE_BINARY_DIR}/wine-run
                 $<TARGET_FILE:quelt> $<TARGET_FILE:quelt-demo> $<TARGET_FILE:test_planted_dll>)
set_tests_properties(app.NoPlantedDllLoads PROPERTIES TIMEOUT 600 ${QUELT_WINE_DESKTOP} ${QUELT_TEST_FIXTURES}
                     FAIL_REGULAR_EXPRESSION "planted DLLs were loaded")

# The package chooser and the message about a refused pick: the system's
# dialogs over the real main window.
quelt_add_test(test_app_chooser SOURCES win32/PackageChooserTest.cpp LIBS quelt_fw_backend quelt_images quelt_dialogs
               quelt_test_support PROPERTIES ${QUELT_WINE_DESKTOP})
