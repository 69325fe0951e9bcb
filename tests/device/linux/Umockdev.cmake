# Discovery and device I/O through the real libudev enumeration and /dev
# nodes, each suite in its own umockdev testbed. The descriptions and
# scripts live in linux/umockdev/ (see the README there).
find_program(UMOCKDEV_RUN umockdev-run REQUIRED)
set(umockdev_dir ${CMAKE_CURRENT_SOURCE_DIR}/linux/umockdev)

add_executable(test_device_udev linux/UdevDiscoveryTest.cpp)
target_link_libraries(test_device_udev PRIVATE quelt_core quelt_test_support quelt_warnings GTest::gtest GTest::gtest_main)

# The preload library of umockdev comes before the sanitizer runtime.
set(umockdev_env "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1")

function(quelt_umockdev_test suite)
  cmake_parse_arguments(U "" "" "DEVICES;SCRIPTS" ${ARGN})
  set(args)
  foreach(dev ${U_DEVICES})
    list(APPEND args -d ${umockdev_dir}/${dev}.umockdev)
  endforeach()
  foreach(script ${U_SCRIPTS})
    list(APPEND args -s /dev/usb/lp0=${umockdev_dir}/${script}.script)
  endforeach()
  add_test(NAME udev.${suite}
           COMMAND ${UMOCKDEV_RUN} ${args} -- $<TARGET_FILE:test_device_udev> --gtest_filter=${suite}.*)
  set_tests_properties(udev.${suite} PROPERTIES ENVIRONMENT "${umockdev_env}" TIMEOUT 120
                       FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|0 tests from 0 test suites")
endfunction()

quelt_umockdev_test(OneMachine DEVICES korvi-lp0)
quelt_umockdev_test(MachineAndOtherPrinter DEVICES korvi-lp0 other-printer-lp1)
quelt_umockdev_test(TwoMachines DEVICES korvi-lp0 korvi-second-lp2)
quelt_umockdev_test(OnlyOtherPrinter DEVICES other-printer-lp1)
quelt_umockdev_test(MachineWithoutSerial DEVICES korvi-noserial-lp3)
quelt_umockdev_test(VersionCheckOverUsblp DEVICES korvi-lp0 SCRIPTS korvi-v110)
quelt_umockdev_test(TransferOverUsblp DEVICES korvi-lp0 SCRIPTS korvi-stream)
# No script: nobody reads the node, so writes block once it is full.
quelt_umockdev_test(StalledUsblp DEVICES korvi-lp0)
